// The real renderer's offline runs: every picture at its page time exactly, each made once the last was
// taken, the same bytes in every run, and the host's timed actions in the picture they are due in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/page_stamp.h"
#include "common/offline_run.h"
#include "common/page_action.h"
#include "tests/renderer/element_socket.h"
#include "tests/support/child_process.h"
#include "tests/support/offline_stamps.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ElementSocket;
using testing_support::ErrorLog;
using testing_support::Region;

// Runs the renderer as a child process on test pages and compares the pictures, answers and log
// lines it gives with what the run's rate and start time call for. OfflineRenderer holds the
// region, log, socket and process together; a test sends its timed actions first and then calls
// Take(), which copies a picture out and clears the ready flag so that the next can be made. Page
// time therefore moves with the taking, not with the clock. The checks then work on the copied
// pictures, after the run. Tests skip themselves according to the engine named in the environment.
const std::string kPages = TEST_PAGES_DIR;
constexpr frame::FrameGeometry kStampView{720, 64};

// An unset variable, or another value, counts as the default engine.
bool OnQtWebEngine() {
    const char* engine = std::getenv("VITREL_ENGINE");
    return engine != nullptr && std::string(engine) == "qtwebengine";
}

struct Picture {
    // Empty when no stamp could be read, as before the page has drawn.
    std::optional<bench::Stamp> stamp;
    // The whole view with its rows bottom-up, so the first byte belongs to the bottom row.
    std::vector<unsigned char> bytes;
};

// Starts the renderer on `page` with `run` and an action socket begun as the element begins it; `sent`
// is given the socket before any picture is taken.
class OfflineRenderer {
public:
    // Members are built in the order they are declared, so the region, the log and the socket
    // exist before the process that is handed them.
    OfflineRenderer(const std::string& page, const frame::OfflineRun& run)
        : m_region(kStampView),
          m_vitrel(testing_support::VitrelArguments(
                       m_region, kPages + page,
                       {"--" + std::string(frame::kOfflineSwitch) + "=" + frame::FormatOfflineRun(run)}),
                   m_log.Path(), m_element.RendererEnd()) {
        // An EXPECT, since GoogleTest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(m_vitrel.Started());
        // Has to come after the start, because the child is handed this end.
        m_element.CloseRendererEnd();
        // The load goes by the number 1, so the tests give their timed actions the id 2 to tell
        // the answers apart.
        m_element.Send({{"action", "begin"}, {"load", 1}});
    }
    ElementSocket& Element() { return m_element; }
    const ErrorLog& Log() const { return m_log; }

    // Takes pictures as the element does, as they come, until `count` have come or none has come for
    // `quiet`.
    std::vector<Picture> Take(std::size_t count, std::chrono::milliseconds quiet = 20s) {
        // The quiet time is counted from the last picture, not from the call, so a long run is not
        // cut short while pictures keep coming. Fewer than `count` may come back; callers check
        // the size.
        std::vector<Picture> pictures;
        auto last = std::chrono::steady_clock::now();
        while (pictures.size() < count && std::chrono::steady_clock::now() - last < quiet) {
            if (!frame::IsFrameReady(m_region.Header())) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            Picture picture;
            picture.stamp = bench::ReadStamp(kStampView.width, kStampView.height,
                                             [&](int x, int y) { return m_region.PixelBytes(x, y); });
            // The bottom row lies lowest in memory, so one copy from its first pixel takes in the
            // whole picture.
            const auto* first = m_region.PixelBytes(0, kStampView.height - 1);
            picture.bytes.assign(first, first + frame::kBytesPerPixel * kStampView.width * kStampView.height);
            // Comes after both the stamp and the bytes are read: clearing the flag gives the
            // region back for the next picture.
            frame::ClearFrameReady(m_region.Header());
            pictures.push_back(std::move(picture));
            last = std::chrono::steady_clock::now();
        }
        return pictures;
    }
    // Whether a picture is waiting that was not taken.
    bool PictureWaits() { return frame::IsFrameReady(m_region.Header()); }

private:
    // Destroyed in reverse order: the process goes before the region, log and socket it uses.
    Region m_region;
    ErrorLog m_log;
    ElementSocket m_element;
    ChildProcess m_vitrel;
};

// The rate is a fraction so that 30000/1001 pictures a second stays exact; startUs is the page
// time of the first picture, in microseconds.
frame::OfflineRun OfflineRunAt(std::int64_t numerator, std::int64_t denominator, std::int64_t pictures,
                               std::int64_t startUs = 0) {
    return frame::OfflineRun{numerator, denominator, startUs, pictures, 0};
}

// The document paints from its first animation frame on; every later picture is drawn at exactly its page
// time, the animation frames a 60 Hz display had since the last one later (a graphic driven to each
// picture's time draws once a picture).
enum class Drawn { kEachAnimationFrame, kEachPicture };
// Its ASSERTs leave this function only; the calling test goes on.
void ExpectEveryPictureAtItsTime(const frame::OfflineRun& run, const std::vector<Picture>& pictures,
                                 Drawn drawn = Drawn::kEachAnimationFrame) {
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(run.pictures));
    std::size_t first = 0;
    while (first < pictures.size() && !pictures[first].stamp) ++first;
    // Pictures 0 and 1 may be blank. With no stamp at all, `first` is the picture count, which
    // fails here too, as the runs in these tests are longer than two pictures.
    ASSERT_LE(first, 2U) << "the page drew nothing in its first pictures";
    // Counting starts from the first stamp found, so the steps between pictures are checked and
    // not the absolute number.
    std::uint64_t frames = pictures[first].stamp->frame;
    const auto pageMs = [&](std::size_t n) {
        return static_cast<double>(frame::PicturePageTimeUs(run, static_cast<std::int64_t>(n))) / 1000;
    };
    for (std::size_t n = first; n < pictures.size(); ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        ASSERT_TRUE(pictures[n].stamp);
        const bench::Stamp& stamp = *pictures[n].stamp;
        // At 25 pictures a second a picture lasts 40 ms, 2.4 frames of a 60 Hz display, so the
        // count grows by 2 or 3; a graphic driven by goToTime() grows by 1.
        if (n > first)
            frames += drawn == Drawn::kEachPicture
                          ? 1
                          : testing_support::DisplayFramesBetween(run, pageMs(n - 1), pageMs(n));
        EXPECT_EQ(stamp.frame, frames);
        EXPECT_DOUBLE_EQ(stamp.pageTimeMs, pageMs(n));
    }
}

TEST(VitrelOffline, EveryPictureShowsItsPageTimeAndFrameOnce) {
    if (OnQtWebEngine()) GTEST_SKIP() << "offline runs are refused on this engine (tested below)";
    // Rates below and near the display's 60 Hz, one that is no whole number, and a run whose page
    // time begins at 2.5 s instead of zero.
    const frame::OfflineRun runs[] = {OfflineRunAt(25, 1, 60), OfflineRunAt(50, 1, 60),
                                      OfflineRunAt(30000, 1001, 60), OfflineRunAt(25, 1, 30, 2500000)};
    for (const frame::OfflineRun& run : runs) {
        SCOPED_TRACE(frame::FormatOfflineRun(run));
        OfflineRenderer renderer("/page_time.html", run);
        ExpectEveryPictureAtItsTime(run, renderer.Take(static_cast<std::size_t>(run.pictures)));
        // The run is over: nothing more comes.
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(renderer.PictureWaits());
    }
}

TEST(VitrelOffline, TwoRunsGiveTheSameBytesAndAnActionLandsOnItsPicture) {
    if (OnQtWebEngine()) GTEST_SKIP() << "offline runs are refused on this engine (tested below)";
    const frame::OfflineRun run = OfflineRunAt(25, 1, 75);
    constexpr std::int64_t kActionAtUs = 2000000;  // picture 50 at 25 a second
    std::vector<Picture> runs[2];
    for (std::vector<Picture>& pictures : runs) {
        // A new process for each run, ended before the next begins, so equal bytes cannot come
        // from shared state in one renderer.
        OfflineRenderer renderer("/offline_stamp.html", run);
        frame::PageAction colour;
        colour.verb = frame::Verb::Update;
        colour.text = "#ff0000";
        nlohmann::json update = frame::ActionMessage(colour);
        // The id and the due time are added to the plain action message; without a time there
        // would be nothing to tie it to a picture.
        update[frame::kActionIdField] = 2;
        update[frame::kActionTimeField] = kActionAtUs;
        // Sent before the first picture is taken, so it is waiting long before its own picture is
        // due.
        renderer.Element().Send(update);
        pictures = renderer.Take(static_cast<std::size_t>(run.pictures));
        // Fatal, because the comparisons below index both runs by the size of the first.
        ASSERT_EQ(pictures.size(), static_cast<std::size_t>(run.pictures));
    }
    for (std::size_t n = 0; n < runs[0].size(); ++n)
        EXPECT_TRUE(runs[0][n].bytes == runs[1][n].bytes) << "picture " << n << " differs";
    // The block the action colours: black up to picture 49, red from 50 on.
    const std::int64_t due = frame::FirstPictureAt(run, kActionAtUs);
    // Pins the arithmetic itself: 2000000 us at 40000 us a picture is picture 50.
    ASSERT_EQ(due, 50);
    const auto told = [&](std::size_t n) {
        // Row 24 from the top is row 64 - 1 - 24 = 39 from the bottom, so the pixel at x 700
        // begins at byte (39 * 720 + 700) * 4 = 115120. Byte 2 is red, byte 0 blue.
        const std::size_t row = kStampView.height - 1 - 24;  // bottom-up
        const unsigned char* pixel = runs[0][n].bytes.data() + (row * kStampView.width + 700) * 4;
        return pixel[2] == 255 && pixel[1] == 0 && pixel[0] == 0;
    };
    for (std::size_t n = 0; n < runs[0].size(); ++n)
        EXPECT_EQ(told(n), static_cast<std::int64_t>(n) >= due) << "picture " << n;
}

// The test graphic made for non-real-time rendering only (tests/pages/timed): it draws the time each
// goToTime() gives it, and the colour of the schedule's last update due then.
const std::string kTimedGraphic = "/timed/timed.ograf.json";

// A timed action as the element sends it.
nlohmann::json TimedUpdate(std::uint64_t id, std::int64_t atUs, const nlohmann::json& data) {
    frame::PageAction update;
    update.verb = frame::Verb::Update;
    // The data travels as JSON text inside the action's text field.
    update.text = data.dump();
    nlohmann::json message = frame::ActionMessage(update);
    message[frame::kActionIdField] = id;
    message[frame::kActionTimeField] = atUs;
    return message;
}

// Looks at the pixel 700 across and 24 down, and needs a picture of the full view; alpha is not
// looked at.
bool ShowsRed(const Picture& picture) {
    const std::size_t row = kStampView.height - 1 - 24;  // bottom-up
    const unsigned char* pixel = picture.bytes.data() + (row * kStampView.width + 700) * 4;
    return pixel[2] == 255 && pixel[1] == 0 && pixel[0] == 0;
}

TEST(VitrelOffline, ANonRealTimeGraphicIsDrivenToEveryPicturesTimeWithItsScheduleTheSameInEveryRun) {
    if (OnQtWebEngine()) GTEST_SKIP() << "offline runs are refused on this engine";
    const frame::OfflineRun run = OfflineRunAt(25, 1, 40);
    constexpr std::int64_t kRedAtUs = 800000;  // picture 20
    std::vector<Picture> runs[2];
    for (std::vector<Picture>& pictures : runs) {
        OfflineRenderer renderer(kTimedGraphic, run);
        renderer.Element().Send(TimedUpdate(2, kRedAtUs, {{"color", "#ff0000"}}));
        pictures = renderer.Take(static_cast<std::size_t>(run.pictures));
        // goToTime() is called once a picture, so the frame count has to rise by exactly one,
        // whatever the display rate.
        ExpectEveryPictureAtItsTime(run, pictures, Drawn::kEachPicture);
        testing_support::AnswerStream& answers = renderer.Element().Answers();
        // Waited for before the answers are read, since pictures and answers come by different
        // ways and the last picture does not prove the answer is in.
        ASSERT_TRUE(answers.WaitForAnswer(2, 10s));
        EXPECT_EQ(answers.To(1).at(0).status, frame::AnswerStatus::Done) << answers.To(1).at(0).statusMessage;
        EXPECT_EQ(answers.To(2).at(0).status, frame::AnswerStatus::Done) << answers.To(2).at(0).statusMessage;
        // front() is evaluated on failure only, when there is a line to show.
        EXPECT_TRUE(answers.Lines().empty()) << answers.Lines().front();
    }
    ASSERT_EQ(frame::FirstPictureAt(run, kRedAtUs), 20);
    for (std::size_t n = 0; n < runs[0].size(); ++n) {
        EXPECT_EQ(ShowsRed(runs[0][n]), n >= 20) << "picture " << n;
        EXPECT_TRUE(runs[0][n].bytes == runs[1][n].bytes) << "picture " << n << " differs";
    }
}

TEST(VitrelOffline, AGoToTimeThatThrowsOrNeverEndsIsALineAndThePictureIsMadeAllTheSame) {
    if (OnQtWebEngine()) GTEST_SKIP() << "offline runs are refused on this engine";
    // 40 ms a picture puts 400 ms at picture 10 and 600 ms at picture 15, and leaves pictures
    // after both to show that the run recovers.
    const frame::OfflineRun run = OfflineRunAt(25, 1, 24);
    OfflineRenderer renderer(kTimedGraphic, run);
    // Pictures 10 and 15.
    renderer.Element().Send(TimedUpdate(2, 0, {{"throwAt", {400}}, {"hangAt", {600}}}));
    // The call that hangs is given up after 2 s, well inside the 20 s Take() waits for a picture.
    const std::vector<Picture> pictures = renderer.Take(static_cast<std::size_t>(run.pictures));
    ASSERT_EQ(pictures.size(), static_cast<std::size_t>(run.pictures));
    // The graphic drew nothing new for either: the picture is the one before, and the run goes on.
    for (const std::size_t failed : {10U, 15U}) {
        ASSERT_TRUE(pictures[failed].stamp) << failed;
        // Picture 10 still shows 360 ms, the time of picture 9, and picture 15 shows 560 ms.
        EXPECT_DOUBLE_EQ(pictures[failed].stamp->pageTimeMs,
                         static_cast<double>(frame::PicturePageTimeUs(run, failed - 1)) / 1000);
    }
    // The picture right after each failure and the last of the run: 440, 640 and 920 ms.
    for (const std::size_t n : {11U, 16U, 23U}) {
        ASSERT_TRUE(pictures[n].stamp) << n;
        EXPECT_DOUBLE_EQ(pictures[n].stamp->pageTimeMs,
                         static_cast<double>(frame::PicturePageTimeUs(run, n)) / 1000);
    }
    testing_support::AnswerStream& answers = renderer.Element().Answers();
    EXPECT_TRUE(answers.WaitFor([](const auto& s) { return s.Lines().size() >= 2; }, 10s));
    // Exactly two, so that the pictures that went well are seen to leave no line; fatal because
    // both are indexed below.
    ASSERT_EQ(answers.Lines().size(), 2u);
    EXPECT_NE(answers.Lines()[0].find("goToTime(400.0) failed: asked to throw at 400"), std::string::npos)
        << answers.Lines()[0];
    EXPECT_NE(answers.Lines()[1].find("goToTime(600.0) failed: it did not finish within 2 s"),
              std::string::npos)
        << answers.Lines()[1];
}

TEST(VitrelOffline, AGraphicMadeForNonRealTimeOnlyIsRefusedLiveWithItsLine) {
    // Set up by hand because OfflineRenderer passes the offline switch, and this run has to be
    // live.
    Region region(kStampView);
    ErrorLog log;
    ElementSocket element;
    ChildProcess vitrel(testing_support::VitrelArguments(region, kPages + kTimedGraphic), log.Path(),
                        element.RendererEnd());
    ASSERT_TRUE(vitrel.Started());
    element.CloseRendererEnd();
    element.Send({{"action", "begin"}, {"load", 1}});
    testing_support::AnswerStream& answers = element.Answers();
    // The refusal is the answer to the load itself, so no picture is waited for.
    ASSERT_TRUE(answers.WaitForAnswer(1, 30s));
    EXPECT_EQ(answers.To(1).at(0).status, frame::AnswerStatus::Refused);
    ASSERT_EQ(answers.Lines().size(), 1u);
    EXPECT_NE(answers.Lines()[0].find("is not made for real-time rendering (supportsRealTime is false)"),
              std::string::npos)
        << answers.Lines()[0];
}

TEST(VitrelOffline, AnEngineThatCannotHoldPageTimeRefusesWithALine) {
    if (!OnQtWebEngine()) GTEST_SKIP() << "the default engine makes offline runs (tested above)";
    OfflineRenderer renderer("/page_time.html", OfflineRunAt(25, 1, 10));
    EXPECT_TRUE(renderer.Element().Answers().WaitFor(
        [](const testing_support::AnswerStream& s) {
            // The emptiness check comes first, as the condition may be tried before a line has
            // arrived.
            return !s.Lines().empty() && s.Lines()[0].find("cannot make an offline run") != std::string::npos;
        },
        30s));
    // A second without a picture is enough here, since the refusal has already been seen.
    EXPECT_TRUE(renderer.Take(1, 1s).empty());
}

}  // namespace
