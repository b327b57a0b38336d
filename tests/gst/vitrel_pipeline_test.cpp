// quenvarsrc with the real renderer on local pages, in a pipeline as gst-launch-1.0 runs it: the pixels
// at known places, alpha as GStreamer's elements take it, and nothing left behind; offline, every frame at
// its page time, the same bytes every run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/offline_run.h"
#include "tests/support/gst_pipeline.h"
#include "tests/support/offline_stamps.h"
#include "tests/support/page_colours.h"
#include "tests/support/renderer_seen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Frame;
using testing_support::Pipeline;

// The build must define TEST_PAGES_DIR as a string; the pages are addressed below this folder.
const std::string kPages = TEST_PAGES_DIR;

// Packs a pixel with blue in the lowest byte and alpha in the highest, the layout in which the
// tests take Frame::At apart. Opaque rgb(0, 128, 255) is Bgra(255, 128, 0, 255) = 0xFF0080FF.
std::uint32_t Bgra(int b, int g, int r, int a) {
    return static_cast<std::uint32_t>(b | g << 8 | r << 16 | a << 24);
}

// The first picture of the page that `ready` accepts; the first few show no page yet.
template <typename Ready>
Frame PullPage(const Pipeline& pipeline, Ready ready) {
    // The limit is checked between pulls, so it does not cut short a pull that is under way.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        testing_support::Sample sample = pipeline.Pull();
        // An empty sample ends the wait at once instead of spinning until the time is up.
        if (!sample) break;
        Frame frame = testing_support::ReadFrame(sample.get());
        if (ready(frame)) return frame;
    }
    // Not fatal, because gtest's ASSERT macros need a function that returns void. The caller goes
    // on with a default Frame.
    ADD_FAILURE() << "the page did not show within 60 s";
    return {};
}

// The caps filter behind the source fixes the picture's size and 25 pictures a second. The appsink
// keeps two buffers and drops the oldest when a new one comes, so a slow test does not hold up the
// source.
std::string PagePipeline(const std::string& page, const std::string& properties, const char* size) {
    return "quenvarsrc mode=in-process location=" + kPages + "/" + page + " " + properties +
           " ! video/x-raw," + size + ",framerate=25/1 ! appsink name=sink max-buffers=2 drop=true";
}

// Picture and page differ by the left and top crops: output pixel (0, 0) must show page point (30,
// 10), and the last one, (319, 239), page point (349, 249).
TEST(VitrelPipeline, PutsALocalPageOnAirPixelForPixelWithItsCrops) {
    testing_support::EnsureGstReady();
    Pipeline pipeline(PagePipeline("lines.html",
                                   "top-crop=10 bottom-crop=20 left-crop=30 right-crop=40 filters=false",
                                   "width=320,height=240"));
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Looked up while the pipeline plays, so that the check after the stop knows which renderer to
    // look for.
    const auto renderer = testing_support::WaitForRenderer(getpid());
    ASSERT_TRUE(renderer);
    // The page counts as shown once the bottom right pixel is not transparent black, which is 0 in
    // all four bytes.
    const Frame frame = PullPage(pipeline, [](const Frame& f) { return f.At(319, 239) != 0; });
    // Stops here if PullPage gave up, before pixels are read.
    ASSERT_EQ(frame.width, 320);
    EXPECT_EQ(
        testing_support::LinesPageMismatch(320, 240, 30, 10, [&](int x, int y) { return frame.At(x, y); }),
        "");
    // Stopped before the check, which asks whether the renderer outlived the pipeline.
    pipeline.SetState(GST_STATE_NULL);
    EXPECT_TRUE(testing_support::LeftNothing(*renderer));
}

// half_alpha.html: the left half opaque rgb(0, 128, 255), the right half rgba(255, 128, 0, 0.5).
TEST(VitrelPipeline, AlphaIsStraightUnlessPremultipliedIsAskedFor) {
    testing_support::EnsureGstReady();
    // Each alpha form gets a pipeline of its own; straight runs with no property set and so checks
    // the default.
    for (const bool premultiplied : {false, true}) {
        SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
        Pipeline pipeline(
            PagePipeline("half_alpha.html", premultiplied ? "premultiplied=true" : "", "width=64,height=36"));
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // Both halves must have come, or a half-painted picture would be measured.
        const Frame frame =
            PullPage(pipeline, [](const Frame& f) { return f.At(60, 30) != 0 && f.At(4, 4) != 0; });
        // An opaque pixel is the same in both forms, so this comparison is exact.
        EXPECT_EQ(frame.At(4, 4), Bgra(255, 128, 0, 255));
        const std::uint32_t half = frame.At(60, 30);
        const int b = half & 0xFF, g = half >> 8 & 0xFF, r = half >> 16 & 0xFF, a = half >> 24;
        // Half of 255 is 127.5, so rounding may go either way.
        EXPECT_NEAR(a, 128, 1);
        EXPECT_EQ(b, 0);
        if (premultiplied) {
            // Premultiplied colours are scaled by alpha: 255 becomes about 128 and 128 becomes 64.
            EXPECT_NEAR(r, 128, 2);
            EXPECT_NEAR(g, 64, 2);
        } else {
            // The straight colours are the page's own. At half alpha, one step in a premultiplied
            // colour is about two steps in the straight one, hence the wider tolerance.
            EXPECT_NEAR(r, 255, 2);
            EXPECT_NEAR(g, 128, 2);
        }
    }
}

// An offline pipeline as gst-launch-1.0 runs it, downstream taking frames as fast as it can: all its
// frames, each stamped n / rate and showing that page time, then the end of the stream.
std::vector<Frame> OfflineRun(int numerator, int denominator, int frames) {
    // sync=false hands frames out without waiting for the clock, and with no drop set none may be
    // missing. num-buffers makes the source end the stream by itself.
    Pipeline pipeline("quenvarsrc mode=in-process offline=true location=" + kPages + "/offline_stamp.html" +
                      " num-buffers=" + std::to_string(frames) +
                      " ! video/x-raw,width=720,height=64,framerate=" + std::to_string(numerator) + "/" +
                      std::to_string(denominator) + " ! appsink name=sink sync=false");
    EXPECT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const auto renderer = testing_support::WaitForRenderer(getpid());
    EXPECT_TRUE(renderer);
    const frame::OfflineRun run{numerator, denominator, 0, frames, 0};
    std::vector<Frame> pictures;
    testing_support::OfflineStamps stamps(run);
    // Runs until a pull gives nothing, with no count of its own; the callers check how many frames
    // came.
    while (testing_support::Sample sample = pipeline.Pull()) {
        // Taken before the picture is stored, so it is this frame's number, from 0.
        const std::uint64_t n = pictures.size();
        SCOPED_TRACE("frame " + std::to_string(n));
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        // Rounded down to whole nanoseconds from the frame's number, not summed up: at 30000/1001
        // frame 1 starts at 33366666.
        const GstClockTime at = gst_util_uint64_scale(n, GST_SECOND * denominator, numerator);
        EXPECT_EQ(GST_BUFFER_PTS(buffer), at);
        // The distance to the next start, so rounding leaves no gaps: frame 0 lasts 33366666 ns
        // and frame 1 33366667 ns.
        EXPECT_EQ(GST_BUFFER_DURATION(buffer),
                  gst_util_uint64_scale(n + 1, GST_SECOND * denominator, numerator) - at);
        EXPECT_EQ(GST_BUFFER_OFFSET(buffer), n);
        pictures.push_back(testing_support::ReadFrame(sample.get()));
        const Frame& picture = pictures.back();
        // Gives the checker the four bytes of pixel (x, y); the 720 is the width set in the caps
        // above.
        stamps.Check(static_cast<std::int64_t>(n), picture.width, picture.height, [&](int x, int y) {
            return reinterpret_cast<const std::uint8_t*>(
                &picture.pixels[static_cast<std::size_t>(y) * 720 + x]);
        });
    }
    EXPECT_TRUE(pipeline.WaitFor(GST_MESSAGE_EOS, std::chrono::seconds(5)));
    EXPECT_GE(stamps.FirstStamped(), 0);
    EXPECT_LE(stamps.FirstStamped(), 2) << "the page's stamp shows from its second picture on";
    pipeline.SetState(GST_STATE_NULL);
    // A renderer that was not found has failed the run already and must not be dereferenced.
    if (renderer) {
        EXPECT_TRUE(testing_support::LeftNothing(*renderer));
    }
    return pictures;
}

TEST(VitrelPipeline, OfflineEveryFrameIsStampedAtItsPageTimeAndTwoRunsAreTheSameBytes) {
    const char* engine = std::getenv("VITREL_ENGINE");
    if (engine != nullptr && std::string(engine) == "qtwebengine")
        GTEST_SKIP() << "offline runs are the chromium engine's; quenvarsrc asks for it";
    testing_support::EnsureGstReady();
    // A rate whose frame times are not whole nanoseconds, so that the stamps are checked with
    // rounding in play.
    EXPECT_EQ(OfflineRun(30000, 1001, 40).size(), 40u);
    const std::vector<Frame> once = OfflineRun(25, 1, 30);
    const std::vector<Frame> again = OfflineRun(25, 1, 30);
    // Both sizes are asserted because the loop indexes the two runs together.
    ASSERT_EQ(once.size(), 30u);
    ASSERT_EQ(again.size(), 30u);
    // Compared inside EXPECT_TRUE, so that a difference names the frame instead of printing 46080
    // pixels twice.
    for (std::size_t n = 0; n < once.size(); ++n)
        EXPECT_TRUE(once[n].pixels == again[n].pixels) << "frame " << n;
}

}  // namespace
