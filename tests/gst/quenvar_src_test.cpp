// quenvarsrc in GStreamer, with the fake renderer in place of the browser: the caps it agrees to, the
// times and contents of its buffers, its errors on the bus, and what is left when it stops.

// Before GLib, whose TRUE and FALSE are macros.
#include "tests/support/local_server.h"
// Then the rest.
#include <gst/check/gsttestclock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bounded_json.h"
#include "common/renderer_command_line.h"
#include "gst/source_actions.h"
#include "tests/support/gst_pipeline.h"
#include "tests/support/nested_json.h"
#include "tests/support/recorded_actions.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Buffer;
using testing_support::Frame;
using testing_support::Harness;
using testing_support::Pipeline;

// The element's renderer is the fake one while a test lives.
class QuenvarSrc : public testing::Test {
protected:
    void SetUp() override {
        testing_support::EnsureGstReady();
        setenv("QUENVAR_RENDERER", FAKE_RENDERER_PATH, 1);
    }
    void TearDown() override { unsetenv("QUENVAR_RENDERER"); }

    // quenvarsrc alone in a harness whose sink takes `caps`, on the harness's test clock: every frame
    // waits until the test lets the clock reach it.
    static Harness MakeHarness(const std::string& location, const char* caps,
                               const std::vector<std::pair<const char*, const char*>>& properties = {}) {
        Harness harness(gst_harness_new_with_padnames("quenvarsrc", nullptr, "src"));
        GObject* element = G_OBJECT(harness->element);
        g_object_set(element, "location", location.c_str(), nullptr);
        gst_util_set_object_arg(element, "mode", "in-process");
        for (const auto& [name, value] : properties) gst_util_set_object_arg(element, name, value);
        gst_harness_set_sink_caps_str(harness.get(), caps);
        gst_harness_play(harness.get());
        return harness;
    }

    // The next buffer: lets the test clock reach the frame the source waits for, then takes what it pushed.
    static Buffer PullFrame(GstHarness* harness) {
        GstTestClock* clock = gst_harness_get_testclock(harness);
        const bool waiting = gst_test_clock_timed_wait_for_multiple_pending_ids(clock, 1, 30000, nullptr);
        gst_object_unref(clock);
        if (!waiting) {
            ADD_FAILURE() << "the source never waited for its next frame";
            return nullptr;
        }
        gst_harness_crank_single_clock_wait(harness);
        return Buffer(gst_harness_pull(harness));
    }

    static GstVideoInfo NegotiatedInfo(GstHarness* harness) {
        GstVideoInfo info;
        testing_support::Caps caps(gst_pad_get_current_caps(harness->sinkpad));
        EXPECT_TRUE(caps && gst_video_info_from_caps(&info, caps.get()));
        return info;
    }

    // Frames until one shows a picture of the element (the first come before the renderer has painted).
    static Frame PullFirstPicture(GstHarness* harness) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            Buffer buffer = PullFrame(harness);
            if (!buffer) break;
            Frame frame = testing_support::ReadFrame(buffer.get(), NegotiatedInfo(harness));
            if (!frame.Transparent()) return frame;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "no picture of the element within 30 s";
        return {};
    }
};

TEST_F(QuenvarSrc, AgreesToTheSizeAndRateAskedForAndFixatesTheRestToFullHd) {
    struct Case {
        const char* caps;
        int width;
        int height;
        int fpsN;
        int fpsD;
    };
    for (const Case& c :
         {Case{"video/x-raw,width=320,height=240,framerate=30/1", 320, 240, 30, 1},
          Case{"video/x-raw,framerate=30000/1001", 1920, 1080, 30000, 1001},
          Case{"video/x-raw", 1920, 1080, 25, 1},
          Case{"video/x-raw,width=[100,200],height=50,framerate=[50/1,60/1]", 200, 50, 50, 1}}) {
        SCOPED_TRACE(c.caps);
        Harness harness = MakeHarness("fake:paints=1,stay", c.caps);
        Buffer buffer = PullFrame(harness.get());
        ASSERT_TRUE(buffer);
        const GstVideoInfo info = NegotiatedInfo(harness.get());
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&info), GST_VIDEO_FORMAT_BGRA);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), c.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.height);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&info), c.fpsN);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&info), c.fpsD);
        EXPECT_EQ(gst_buffer_get_size(buffer.get()), GST_VIDEO_INFO_SIZE(&info));
    }
}

TEST_F(QuenvarSrc, RefusesSizesThePageCannotBeHeldIn) {
    for (const char* caps : {"video/x-raw,width=4,height=4", "video/x-raw,width=16384,height=16384"}) {
        SCOPED_TRACE(caps);
        Harness harness(gst_harness_new_with_padnames("quenvarsrc", nullptr, "src"));
        g_object_set(harness->element, "location", "fake:paints=1,stay", nullptr);
        gst_util_set_object_arg(G_OBJECT(harness->element), "mode", "in-process");
        gst_harness_set_sink_caps_str(harness.get(), caps);
        gst_harness_play(harness.get());
        Buffer buffer(gst_harness_try_pull(harness.get()));
        EXPECT_FALSE(buffer);
        EXPECT_FALSE(gst_pad_has_current_caps(harness->sinkpad));
    }
}

TEST_F(QuenvarSrc, StampsFramesOnePeriodApartAndSkipsTheFramesItFellBehindBy) {
    Harness harness = MakeHarness("fake:paints=1,stay", "video/x-raw,width=64,height=36,framerate=50/1");
    constexpr GstClockTime kPeriod = GST_SECOND / 50;
    for (std::uint64_t n = 0; n < 5; ++n) {
        Buffer buffer = PullFrame(harness.get());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(GST_BUFFER_PTS(buffer.get()), n * kPeriod);
        EXPECT_EQ(GST_BUFFER_DURATION(buffer.get()), kPeriod);
        EXPECT_EQ(GST_BUFFER_OFFSET(buffer.get()), n);
        EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT), n == 0);
    }

    // The pipeline's clock runs on by ten frames while nobody takes any: the source goes on with the
    // frame of the present, marked as a break, and one period apart again after it.
    GstTestClock* clock = gst_harness_get_testclock(harness.get());
    ASSERT_TRUE(gst_test_clock_timed_wait_for_multiple_pending_ids(clock, 1, 30000, nullptr));
    gst_test_clock_set_time(clock, 15 * kPeriod + kPeriod / 2);
    gst_object_unref(clock);
    std::vector<GstClockTime> times;
    for (int n = 0; n < 3; ++n) {
        Buffer buffer = PullFrame(harness.get());
        ASSERT_TRUE(buffer);
        times.push_back(GST_BUFFER_PTS(buffer.get()));
        EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(buffer.get(), GST_BUFFER_FLAG_DISCONT), n == 1) << n;
    }
    // The frame the source waited for when the clock jumped, then the present one and its successor.
    EXPECT_EQ(times, (std::vector<GstClockTime>{5 * kPeriod, 15 * kPeriod, 16 * kPeriod}));
}

TEST_F(QuenvarSrc, ReportsOneFramePeriodOfLatencyAndHoldsNothingBack) {
    Harness harness = MakeHarness("fake:paints=1,stay", "video/x-raw,width=64,height=36,framerate=25/1");
    ASSERT_TRUE(PullFrame(harness.get()));
    GstQuery* query = gst_query_new_latency();
    ASSERT_TRUE(gst_pad_peer_query(harness->sinkpad, query) || gst_element_query(harness->element, query));
    gboolean live = FALSE;
    GstClockTime minimum = 0, maximum = 0;
    gst_query_parse_latency(query, &live, &minimum, &maximum);
    gst_query_unref(query);
    EXPECT_TRUE(live);
    EXPECT_EQ(minimum, GST_SECOND / 25);
    EXPECT_EQ(maximum, GST_CLOCK_TIME_NONE);
}

// (a + 2b + c) / 4 rounded down, for each byte of three pixels.
std::uint32_t Smooth(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto byte = [shift](std::uint32_t pixel) { return (pixel >> shift) & 0xFFu; };
        result |= (byte(a) + 2 * byte(b) + byte(c)) / 4 << shift;
    }
    return result;
}

// The element's smoothing, written plainly: along each line, then across the lines, each edge pixel
// standing in for its missing neighbour.
std::vector<std::uint32_t> Smoothed(const std::vector<std::uint32_t>& picture, int width, int height) {
    const auto at = [width, height](const std::vector<std::uint32_t>& p, int x, int y) {
        return p[std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)];
    };
    std::vector<std::uint32_t> along(picture.size()), across(picture.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            along[y * width + x] = Smooth(at(picture, x - 1, y), at(picture, x, y), at(picture, x + 1, y));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            across[y * width + x] = Smooth(at(along, x, y - 1), at(along, x, y), at(along, x, y + 1));
    return across;
}

// The fake renderer paints every view pixel with its own place (see view_picture.h). Premultiplied, the
// pixels pass unchanged, so each picture pixel tells which view pixel it came from.
TEST_F(QuenvarSrc, CropsAndFiltersReachTheElement) {
    constexpr int kWidth = 64, kHeight = 36;
    struct Case {
        const char* crops[4];
        bool filters;
    };
    for (const Case& c : {Case{{"0", "0", "0", "0"}, false}, Case{{"10", "20", "30", "40"}, false},
                          Case{{"10", "20", "30", "40"}, true}}) {
        SCOPED_TRACE(std::string(c.crops[0]) + "," + c.crops[1] + "," + c.crops[2] + "," + c.crops[3] +
                     (c.filters ? " filtered" : ""));
        Harness harness = MakeHarness("fake:paints=1,stay", "video/x-raw,width=64,height=36,framerate=25/1",
                                      {{"top-crop", c.crops[0]},
                                       {"bottom-crop", c.crops[1]},
                                       {"left-crop", c.crops[2]},
                                       {"right-crop", c.crops[3]},
                                       {"filters", c.filters ? "true" : "false"},
                                       {"premultiplied", "true"}});
        const Frame frame = PullFirstPicture(harness.get());
        ASSERT_EQ(frame.width, kWidth);

        // The cropped view, smoothed when the filters are asked for.
        const int top = std::stoi(c.crops[0]), left = std::stoi(c.crops[2]);
        std::vector<std::uint32_t> expected(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                expected[y * kWidth + x] = testing_support::ViewPixel(x + left, y + top);
        if (c.filters) expected = Smoothed(expected, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(frame.At(x, y), expected[y * kWidth + x]) << x << "," << y;
    }
}

TEST_F(QuenvarSrc, RepeatsTheLastPictureWithoutACopyWhileThePageIsStill) {
    Harness harness = MakeHarness("fake:paints=1,stay", "video/x-raw,width=64,height=36,framerate=25/1",
                                  {{"premultiplied", "true"}});
    const Frame first = PullFirstPicture(harness.get());
    const GstVideoInfo info = NegotiatedInfo(harness.get());
    Buffer previous = PullFrame(harness.get());
    ASSERT_TRUE(previous);
    for (int n = 0; n < 5; ++n) {
        Buffer buffer = PullFrame(harness.get());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(testing_support::ReadFrame(buffer.get(), info).pixels, first.pixels);
        EXPECT_EQ(gst_buffer_peek_memory(buffer.get(), 0), gst_buffer_peek_memory(previous.get(), 0));
        EXPECT_GT(GST_BUFFER_PTS(buffer.get()), GST_BUFFER_PTS(previous.get()));
        previous = std::move(buffer);
    }
}

// The frames are the memory the element wrote them into, each held by downstream for as long as it likes:
// the pictures after it go elsewhere, in this process and through the server.
TEST_F(QuenvarSrc, FramesHeldDownstreamAreNotWrittenOverByTheNextOnes) {
    for (const char* mode : {"in-process", "server"}) {
        std::optional<testing_support::ScopedLocalServer> server;
        if (std::string(mode) == "server") server.emplace();
        Harness harness =
            MakeHarness("fake:alternate", "video/x-raw,width=64,height=36,framerate=25/1", {{"mode", mode}});
        PullFirstPicture(harness.get());
        const GstVideoInfo info = NegotiatedInfo(harness.get());
        struct Held {
            Buffer buffer;
            Frame seen;
        };
        std::vector<Held> held;
        std::set<const void*> memory;
        for (int n = 0; n < 40 && memory.size() < 10; ++n) {
            Buffer buffer = PullFrame(harness.get());
            ASSERT_TRUE(buffer);
            // The element's memory, lent read-only; a buffer of the source's own would be writable.
            EXPECT_TRUE(GST_MEMORY_IS_READONLY(gst_buffer_peek_memory(buffer.get(), 0)))
                << mode << ": a copy of the picture was pushed";
            GstMapInfo map;
            ASSERT_TRUE(gst_buffer_map(buffer.get(), &map, GST_MAP_READ));
            memory.insert(map.data);
            gst_buffer_unmap(buffer.get(), &map);
            Frame seen = testing_support::ReadFrame(buffer.get(), info);
            const std::uint32_t colour = seen.pixels.front();
            EXPECT_TRUE(colour == testing_support::kAlternateColours[0] ||
                        colour == testing_support::kAlternateColours[1])
                << mode << ": " << std::hex << colour;
            EXPECT_EQ(std::count(seen.pixels.begin(), seen.pixels.end(), colour),
                      static_cast<long>(seen.pixels.size()))
                << mode << ": a frame of more than one colour";
            held.push_back({std::move(buffer), std::move(seen)});
            std::this_thread::sleep_for(10ms);  // the renderer paints on meanwhile
        }
        EXPECT_GE(memory.size(), 10u) << mode << ": new pictures in the memory of frames still held";
        for (const Held& frame : held)
            EXPECT_EQ(testing_support::ReadFrame(frame.buffer.get(), info).pixels, frame.seen.pixels)
                << mode << ": a frame was written over while downstream held it";
    }
}

// --- In a pipeline on the system clock, as gst-launch-1.0 runs it. ---

std::string FakePipeline(const char* page, const char* more = "") {
    return std::string("quenvarsrc name=src mode=in-process location=") + page + " " + more +
           " ! video/x-raw,width=64,height=36,framerate=25/1 ! appsink name=sink sync=false max-buffers=2 "
           "drop=true wait-on-eos=false";
}

TEST_F(QuenvarSrc, ErrorsReachTheBusWithTheirOwnTexts) {
    struct Case {
        const char* renderer;
        std::string pipeline;
        const char* text;
        GstStateChangeReturn change;
    };
    const std::string registry = (std::filesystem::temp_directory_path() /
                                  ("quenvarsrc-registry-" + std::to_string(getpid()) + ".txt"))
                                     .string();
    setenv("QUENVAR_REGISTRY", registry.c_str(), 1);  // no server registered for this test
    for (const Case& c : {
             // The element's own report of a renderer it cannot start.
             Case{"/nonexistent/Vitrel", FakePipeline("fake:paints=1"), "Error at execute",
                  GST_STATE_CHANGE_ASYNC},
             Case{FAKE_RENDERER_PATH, FakePipeline("/nonexistent/page.html"),
                  "page file not found: /nonexistent/page.html", GST_STATE_CHANGE_FAILURE},
             Case{FAKE_RENDERER_PATH, "quenvarsrc ! fakesink", "No page to show", GST_STATE_CHANGE_FAILURE},
             Case{FAKE_RENDERER_PATH,
                  "quenvarsrc mode=server location=fake:paints=1 ! video/x-raw,width=64,height=36 ! fakesink",
                  "creating the element in the Quenvar server failed", GST_STATE_CHANGE_ASYNC},
         }) {
        SCOPED_TRACE(c.pipeline);
        setenv("QUENVAR_RENDERER", c.renderer, 1);
        Pipeline pipeline(c.pipeline);
        const GstStateChangeReturn change = pipeline.SetState(GST_STATE_PLAYING);
        if (c.change == GST_STATE_CHANGE_FAILURE) {
            EXPECT_EQ(change, GST_STATE_CHANGE_FAILURE);
        }
        testing_support::Message error = pipeline.WaitFor(GST_MESSAGE_ERROR);
        ASSERT_TRUE(error);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(GST_MESSAGE_SRC(error.get())), "GstQuenvarSrc");
        EXPECT_NE(testing_support::ErrorText(error.get()).find(c.text), std::string::npos)
            << testing_support::ErrorText(error.get());
    }
    unsetenv("QUENVAR_REGISTRY");
    std::filesystem::remove(registry);
}

TEST_F(QuenvarSrc, StoppingOrEndingTheStreamLeavesNoRendererOrRegion) {
    for (const bool endOfStream : {false, true}) {
        SCOPED_TRACE(endOfStream ? "end of stream" : "to NULL");
        Pipeline pipeline(FakePipeline("fake:paints=1,stay"));
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(pipeline.Pull());
        const auto renderer = testing_support::WaitForRenderer(getpid());
        ASSERT_TRUE(renderer);
        if (endOfStream) {
            gst_element_send_event(pipeline.Get(), gst_event_new_eos());
            ASSERT_TRUE(pipeline.WaitFor(GST_MESSAGE_EOS));
            // Still PLAYING: the end of the stream alone ended the renderer.
            EXPECT_TRUE(testing_support::LeftNothing(*renderer));
        } else {
            pipeline.SetState(GST_STATE_NULL);
            EXPECT_TRUE(testing_support::LeftNothing(*renderer));
        }
    }
}

// The text of a warning message.
std::string WarningText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_warning(message, &error, &debug);
    std::string text = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    g_free(debug);
    return text;
}

// The element made again in a new server is set up as the first was, and brought to where the page was:
// its renderer begins with the page playing, and the play is not asked again.
TEST_F(QuenvarSrc, ThroughTheServerAKilledServerIsAWarningAndTheStreamGoesOn) {
    const testing_support::RecordedActions received;
    const testing_support::ScopedLocalServer server;
    Pipeline pipeline(
        "quenvarsrc mode=server location=fake:alternate autoplay=true data=[1] ! "
        "video/x-raw,width=64,height=36,framerate=25/1 ! appsink name=sink max-buffers=2 drop=true");
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.Pull());
    const pid_t first = server.ServerPid();
    ASSERT_GT(first, 0);

    ASSERT_TRUE(testing_support::Eventually([&] { return received.Of({"play"}).size() == 1; }));
    kill(first, SIGKILL);
    testing_support::Message gone = pipeline.WaitFor(GST_MESSAGE_WARNING, 5s);
    ASSERT_TRUE(gone);
    EXPECT_NE(WarningText(gone.get()).find("has gone"), std::string::npos) << WarningText(gone.get());
    // Frames go on at the stream's pace while the element is made again in a new server.
    for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(pipeline.Pull("sink", 1s)) << frame;
    testing_support::Message back = pipeline.WaitFor(GST_MESSAGE_WARNING, 20s);
    ASSERT_TRUE(back);
    EXPECT_NE(WarningText(back.get()).find("runs again"), std::string::npos) << WarningText(back.get());
    EXPECT_TRUE(testing_support::Eventually([&] { return received.Of({"begin"}).size() == 2; }));
    const std::vector<nlohmann::json> begins = received.Of({"begin"});
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[1]["data"], "[1]");
    EXPECT_EQ(begins[1]["playing"], true);
    EXPECT_EQ(received.Of({"play"}).size(), 1u);
    EXPECT_GT(server.ServerPid(), 0);
    EXPECT_NE(server.ServerPid(), first);
    EXPECT_FALSE(pipeline.WaitFor(GST_MESSAGE_ERROR, 500ms));
    pipeline.SetState(GST_STATE_NULL);
}

// The default mode: the element in the plug-in server when one can be reached or started, else in this
// process, with the stream flowing either way.
TEST_F(QuenvarSrc, AutoMakesTheElementInTheServerWhenThereIsOneElseInThisProcess) {
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "a server registered" : "no server registered");
        const testing_support::ScopedLocalServer server(registered ? "" : nullptr);
        Pipeline pipeline(
            "quenvarsrc location=fake:paints=1,stay ! video/x-raw,width=64,height=36,framerate=25/1 ! "
            "appsink name=sink max-buffers=2 drop=true");
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(pipeline.Pull());
        // The renderer is a child of the process that holds the element.
        const pid_t holder = registered ? server.ServerPid() : getpid();
        ASSERT_GT(holder, 0);
        EXPECT_TRUE(testing_support::WaitForRenderer(holder));
        EXPECT_FALSE(pipeline.WaitFor(GST_MESSAGE_ERROR, 0ms));
        pipeline.SetState(GST_STATE_NULL);
    }
}

// The engine property reaches the renderer's command line as the element's engine; auto leaves it out.
TEST_F(QuenvarSrc, TheEngineIsTheRenderersFromTheElementsStart) {
    for (const char* engine : {"auto", "chromium", "qtwebengine"}) {
        SCOPED_TRACE(engine);
        Pipeline pipeline(
            std::string("quenvarsrc name=src location=fake:paints=1,stay mode=in-process engine=") + engine +
            " ! video/x-raw,width=64,height=36,framerate=25/1 ! appsink name=sink max-buffers=2 drop=true");
        GstElement* src = pipeline.ByName("src");
        gint value = -1;
        g_object_get(src, "engine", &value, nullptr);
        GEnumClass* engines = G_ENUM_CLASS(g_type_class_ref(
            G_PARAM_SPEC_VALUE_TYPE(g_object_class_find_property(G_OBJECT_GET_CLASS(src), "engine"))));
        const GEnumValue* kept = g_enum_get_value(engines, value);
        EXPECT_STREQ(kept != nullptr ? kept->value_nick : "(none)", engine);
        g_type_class_unref(engines);

        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        const std::optional<testing_support::RendererSeen> renderer =
            testing_support::WaitForRenderer(getpid());
        ASSERT_TRUE(renderer);
        const std::vector<std::string> arguments = testing_support::CommandLine(renderer->pid);
        const std::string expected = std::string(engine) == "auto" ? "" : engine;
        EXPECT_EQ(frame::SwitchValue(arguments, "engine"), expected) << testing::PrintToString(arguments);
        pipeline.SetState(GST_STATE_NULL);
        EXPECT_TRUE(testing_support::RendererEnded(*renderer));
    }
}

// Counts GLib's warnings of the default domain while it lives.
class WarningCount {
public:
    WarningCount() : m_handler(g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, Count, &m_count)) {}
    ~WarningCount() { g_log_remove_handler(nullptr, m_handler); }
    int Count() const { return m_count; }

private:
    static void Count(const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
    }
    int m_count = 0;
    guint m_handler;
};

gboolean Emit(GstElement* element, const char* signal, auto... arguments) {
    gboolean taken = FALSE;
    g_signal_emit_by_name(element, signal, arguments..., &taken);
    return taken;
}

// The answers posted on the bus, by the number of their action.
std::map<std::uint64_t, const GstStructure*> AnswersByNumber(std::vector<testing_support::Message>& kept,
                                                             testing_support::Pipeline& pipeline,
                                                             std::size_t count) {
    std::map<std::uint64_t, const GstStructure*> answers;
    while (answers.size() < count) {
        testing_support::Message message = pipeline.WaitFor(GST_MESSAGE_ELEMENT, 10s);
        if (!message) break;
        const GstStructure* answer = gst_message_get_structure(message.get());
        if (!gst_structure_has_name(answer, quenvarsrc::kAnswerMessage)) continue;
        guint64 number = 0;
        EXPECT_TRUE(gst_structure_get_uint64(answer, "number", &number));
        EXPECT_FALSE(answers.contains(number)) << number;
        answers[number] = answer;
        kept.push_back(std::move(message));
    }
    return answers;
}

// The action signals and autoplay reach the page in the order asked, whether the element is in this
// process or in the server, and each one's answer comes on the bus; data that is not JSON is refused at
// the property.
TEST_F(QuenvarSrc, ActionSignalsAndAutoplayReachThePageInBothModes) {
    const std::set<std::string> kinds{"update", "play", "next", "stop", "custom", "reload", "call"};
    for (const char* mode : {"in-process", "server"}) {
        SCOPED_TRACE(mode);
        const testing_support::RecordedActions received;
        std::optional<testing_support::ScopedLocalServer> server;
        if (std::string(mode) == "server") server.emplace();
        Pipeline pipeline(
            std::string("quenvarsrc name=src location=fake:paints=1,stay autoplay=true mode=") + mode +
            " ! video/x-raw,width=64,height=36,framerate=25/1 ! appsink name=sink max-buffers=2 "
            "drop=true");
        GstElement* src = pipeline.ByName("src");
        const char* data = "{\"name\":\"Jane Doe\"}";
        g_object_set(src, "data", data, nullptr);
        {
            const WarningCount warnings;
            g_object_set(src, "data", "{\"name\":", nullptr);
            // Too deep for a graphic to read.
            g_object_set(src, "data", testing_support::NestedArrays(frame::kMaxJsonDepth + 1).c_str(),
                         nullptr);
            EXPECT_EQ(warnings.Count(), 2);
        }
        gchar* kept = nullptr;
        g_object_get(src, "data", &kept, nullptr);
        EXPECT_STREQ(kept, data);
        g_free(kept);
        EXPECT_FALSE(Emit(src, "next"));  // no element before the stream starts

        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(pipeline.Pull());
        EXPECT_TRUE(Emit(src, "update", "{\"name\":\"Jane\"}", TRUE));
        EXPECT_TRUE(Emit(src, "play", 2, 3, TRUE));
        EXPECT_TRUE(Emit(src, "next"));
        EXPECT_TRUE(Emit(src, "stop", TRUE));
        EXPECT_TRUE(Emit(src, "custom", "highlight", "{\"on\":true}"));
        EXPECT_FALSE(Emit(src, "custom", "highlight", "{broken"));
        EXPECT_TRUE(Emit(src, "reload"));
        EXPECT_TRUE(Emit(src, "call", "titles.show", "Jane Doe"));
        EXPECT_FALSE(Emit(src, "call", "not a name", ""));
        EXPECT_TRUE(Emit(src, "call", "fail", ""));

        using testing_support::ActionOf;
        frame::PageAction update = ActionOf("update {\"name\":\"Jane\"}");
        update.skipAnimation = true;
        const std::vector<frame::PageAction> expected{
            ActionOf("play"),  // autoplay
            update,
            ActionOf("play {\"delta\":2,\"goto\":3,\"skipAnimation\":true}"),
            ActionOf("next"),
            ActionOf("stop {\"skipAnimation\":true}"),
            ActionOf("custom highlight {\"on\":true}"),
            ActionOf("reload"),
            ActionOf("call titles.show Jane Doe"),
            ActionOf("call fail"),
        };
        EXPECT_TRUE(
            testing_support::Eventually([&] { return received.Of(kinds).size() >= expected.size(); }));
        EXPECT_EQ(received.Actions(kinds), expected);

        // One answer per action queued, numbered as queued from autoplay's play on; the page's load is the
        // element's own.
        std::vector<testing_support::Message> messages;
        const auto answers = AnswersByNumber(messages, pipeline, expected.size() + 1);
        ASSERT_EQ(answers.size(), expected.size() + 1);
        for (const auto& [number, answer] : answers) {
            SCOPED_TRACE(number);
            ASSERT_LE(number, expected.size());
            const std::string verb =
                number == 0 ? "load" : std::string(frame::VerbName(expected[number - 1].verb));
            EXPECT_STREQ(gst_structure_get_string(answer, "action"), verb.c_str());
            guint64 id = 0;
            EXPECT_TRUE(gst_structure_get_uint64(answer, "id", &id));
            EXPECT_GT(id, 0u);
            const bool failing = number == expected.size();
            EXPECT_STREQ(gst_structure_get_string(answer, "status"), failing ? "failed" : "done");
            gint code = 0;
            EXPECT_TRUE(gst_structure_get_int(answer, "status-code", &code));
            EXPECT_EQ(code, failing ? 500 : 200);
            EXPECT_STREQ(gst_structure_get_string(answer, "status-message"),
                         failing ? "fail was asked to" : "");
            EXPECT_EQ(gst_structure_get_string(answer, "result"), nullptr);
        }
        // The data opens the renderer's stream, before every action.
        const std::vector<nlohmann::json> begins = received.Of({"begin"});
        ASSERT_FALSE(begins.empty());
        EXPECT_EQ(begins[0]["data"], data);
        EXPECT_FALSE(pipeline.WaitFor(GST_MESSAGE_ERROR, std::chrono::milliseconds(0)));
        pipeline.SetState(GST_STATE_NULL);
    }
}

}  // namespace
