// titlehost as a user runs it: messages and exit codes, the stream it writes, and a clean end on Ctrl-C.
// The synthetic source stands in for the element, or the element with the fake renderer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "host/titlehost/host_options.h"
#include "host/titlehost/yuv_frame.h"
#include "tests/support/killed_host.h"
#include "tests/support/processes.h"
#include "tests/support/recorded_actions.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/stopped_process.h"
#include "tests/support/titlehost_runner.h"

extern char** environ;

namespace {

using testing_support::Titlehost;

TEST(Titlehost, EachUserErrorIsOneLineAndItsOwnExitCode) {
    // No server is registered: a run that got as far as making the element would end with 4.
    const testing_support::ScopedRegistry noServer;
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {{"/nonexistent/page.html"},
              host::kExitNoPage,
              "titlehost: page file not found: /nonexistent/page.html"},
             {{"--synthetic", "--frobnicate"}, host::kExitUsage, "titlehost: unknown option: --frobnicate"},
             {{"--synthetic", "--size", "50000x50000"},
              host::kExitUsage,
              "titlehost: --size/--crop: a picture of"},
             {{"--synthetic", "--seconds", "1", "-q", "--png-dir", "/proc/titlehost"},
              host::kExitOutputFailed,
              "titlehost: cannot create the folder /proc/titlehost"},
             // Found before the element is made, not after it has started.
             {{"fake:stay", "--seconds", "1", "-q", "--png-dir", "/proc/titlehost"},
              host::kExitOutputFailed,
              "titlehost: cannot create the folder /proc/titlehost"},
             {{"fake:stay", "--seconds", "1", "-q", "--contact-sheet", "/proc/titlehost/sheet.png"},
              host::kExitOutputFailed,
              "titlehost: cannot write /proc/titlehost/sheet.png"},
             // Found before the run, not after two minutes of it.
             {{"--synthetic", "--seconds", "120", "-q", "--contact-sheet", "/proc/titlehost/sheet.png"},
              host::kExitOutputFailed,
              "titlehost: cannot write /proc/titlehost/sheet.png"},
             {{"--synthetic", "--size", "1280x"},
              host::kExitUsage,
              "titlehost: --size: a number is missing in 1280x"},
             {{"--synthetic", "--size", "20000x20000"},
              host::kExitUsage,
              "titlehost: --size/--crop: the page view"},
             {{"--synthetic", "--seconds", "4", "--png-dir", "/tmp", "--png-at", "5"},
              host::kExitUsage,
              "titlehost: --png-at: 5 is past the run's last picture, at 3.96 s"},
             {{"--synthetic", "--data", "{\"name\":"},
              host::kExitUsage,
              "titlehost: --data: the data is not JSON"},
             {{"--synthetic", "--engine", "webkit"},
              host::kExitUsage,
              "titlehost: --engine: chromium or qtwebengine, not webkit"},
             {{"--synthetic", "--commands", "/nonexistent/cues.txt"},
              host::kExitUsage,
              "titlehost: --commands: cannot read /nonexistent/cues.txt"},
         }) {
        Titlehost run(c.arguments);
        EXPECT_EQ(run.Wait(), c.exitCode) << testing::PrintToString(c.arguments);
        const std::string err = run.Err();
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    Titlehost help({"--help"});
    EXPECT_EQ(help.Wait(), host::kExitOk);
    EXPECT_NE(help.Out().find("Exit codes"), std::string::npos);
}

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 36;

TEST(Titlehost, StreamsOneFramePerTickForTheRunAndKeepsQuiet) {
    Titlehost run({"--synthetic", "--seconds", "1", "--fps", "25", "--y4m", "444", "--size", "64x36", "-q"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    const std::string header = "YUV4MPEG2 W64 H36 F25:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
    const std::string out = run.Out();
    EXPECT_EQ(out.rfind(header, 0), 0u);
    EXPECT_EQ(out.size(),
              header.size() + 25 * (6 + host::YuvFrameBytes(kWidth, kHeight, host::Chroma::k444)));
    EXPECT_EQ(run.Err(), "");
}

TEST(Titlehost, CtrlCEndsAnOpenEndedRunCleanlyAfterAWholeFrame) {
    Titlehost run({"--synthetic", "--y4m", "420", "--size", "64x36"});
    const std::size_t header =
        std::string("YUV4MPEG2 W64 H36 F25:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n").size();
    const std::size_t frame = 6 + host::YuvFrameBytes(kWidth, kHeight, host::Chroma::k420);
    // Interrupted once it is on air: a few frames written.
    for (int wait = 0; wait < 6000 && run.OutSize() < header + 3 * frame; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(run.OutSize(), header + 3 * frame) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), host::kExitOk);
    EXPECT_EQ((run.Out().size() - header) % frame, 0u);
    EXPECT_NE(run.Err().find("titlehost: announced"), std::string::npos);  // the progress line's last word
}

TEST(Titlehost, TheRawStreamHoldsOneWholePicturePerTick) {
    Titlehost run(
        {"--synthetic", "--seconds", "1", "--fps", "25", "--bgra", "straight", "--size", "64x36", "-q"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    EXPECT_EQ(run.Out().size(), 25u * kWidth * kHeight * 4);
    EXPECT_EQ(run.Err(), "");
}

// Nobody reads the stream, and nobody closes it: the clock goes on, the stream's pictures are dropped and
// counted, and the run ends on time.
TEST(Titlehost, AnOutputThatCannotKeepUpDropsPicturesWhileTheClockKeepsTime) {
    const auto start = std::chrono::steady_clock::now();
    Titlehost run({"--synthetic", "--seconds", "4", "--fps", "25", "--bgra", "straight", "--size", "320x180"},
                  Titlehost::Out::kStuckPipe);
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    // The run's 100 ticks took their time (the last is 3.96 s after the first), neither hurried through
    // nor held up by the stream (a generous bound: the machine may be busy). The stalled stream is given
    // up at the end within a few seconds, so the run is longer than that.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(3960));
    EXPECT_LT(took, std::chrono::seconds(20));
    const std::string err = run.Err();
    const std::size_t summary = err.rfind("titlehost: announced");
    ASSERT_NE(summary, std::string::npos) << err;
    const std::size_t dropped = err.find("dropped bgra ", summary);
    ASSERT_NE(dropped, std::string::npos) << err;
    // The stream took at most its first picture (the pipe holds less than one); the queue's were dropped
    // at the end.
    const int count = std::stoi(err.substr(dropped + 13));
    EXPECT_GE(count, 100 - 1);
    EXPECT_LE(count, 100);
}

TEST(Titlehost, APngForEveryTickNamedByItsTick) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("titlehost-ticks-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    Titlehost run({"--synthetic", "--seconds", "1", "--fps", "5", "--size", "64x36", "--png-dir",
                   folder.string(), "--png-every-tick", "-q"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    // From the first picture on (at the first tick or the next), one file for every tick.
    const bool first = std::filesystem::exists(folder / "tick_000000.png");
    for (int tick = first ? 0 : 1; tick < 5; ++tick)
        EXPECT_TRUE(std::filesystem::exists(folder / ("tick_00000" + std::to_string(tick) + ".png"))) << tick;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), first ? 5 : 4);
    std::filesystem::remove_all(folder);
}

TEST(Titlehost, ARunWithoutASinglePictureHasAnExitCodeOfItsOwn) {
    setenv("QUENVAR_RENDERER", FAKE_RENDERER_PATH, 1);
    Titlehost run({"fake:paints=0,stay", "--in-process", "--seconds", "1", "--size", "64x36", "-q"});
    unsetenv("QUENVAR_RENDERER");
    EXPECT_EQ(run.Wait(), host::kExitNoPicture);
    EXPECT_EQ(run.Err(), "titlehost: the page painted no picture in the whole run\n");
}

TEST(Titlehost, ARendererThatCannotStartIsReportedAndEndsTheRun) {
    setenv("QUENVAR_RENDERER", "/nonexistent/Vitrel", 1);
    Titlehost run({"fake:paints=1,stay", "--size", "64x48", "--seconds", "30", "-q", "--in-process"});
    unsetenv("QUENVAR_RENDERER");
    EXPECT_EQ(run.Wait(), host::kExitSourceFailed);
    EXPECT_NE(run.Err().find("Error at execute Vitrel"), std::string::npos) << run.Err();
}

// Whether a progress line in `err` counts a picture announced.
bool AnnouncedAPicture(const std::string& err) {
    const std::string announced = "titlehost: announced ";
    for (std::size_t at = err.find(announced); at != std::string::npos; at = err.find(announced, at + 1)) {
        const char first = at + announced.size() < err.size() ? err[at + announced.size()] : '0';
        if (first >= '1' && first <= '9') return true;
    }
    return false;
}

// Each of the signals a terminal or a service manager sends ends the run as a completed one.
TEST(Titlehost, EachStopSignalEndsARunCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Titlehost run({"--synthetic", "--size", "64x36"});
        // Signalled once a picture has come: a run without one has an exit code of its own.
        ASSERT_TRUE(testing_support::Eventually([&] { return AnnouncedAPicture(run.Err()); },
                                                std::chrono::seconds(30)))
            << run.Err();
        run.Signal(signal);
        EXPECT_EQ(run.Wait(), host::kExitOk) << run.Err();
    }
}

// A run whose end is held up (its renderer, stopped, does not answer the element's last message, which
// the element waits for a while) is ended at once by the second signal.
TEST(Titlehost, ASecondSignalEndsARunWhoseEndIsHeldUp) {
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    Titlehost run({"fake:paints=1,stay", "--in-process", "--size", "64x36"});
    const auto seen = testing_support::WaitForRenderer(run.Pid());
    ASSERT_TRUE(seen) << run.Err();
    ASSERT_TRUE(testing_support::Eventually(
        [&] { return run.Err().find("titlehost: announced") != std::string::npos; },
        std::chrono::seconds(30)))
        << run.Err();
    const testing_support::StoppedProcess stopped(seen->pid);
    ASSERT_TRUE(stopped.Stopped());
    run.Signal(SIGTERM);
    // Taken: the handler is gone with it.
    ASSERT_TRUE(testing_support::Eventually([&] {
        return !testing_support::CatchesSignal(run.Pid(), SIGTERM);
    })) << run.Err();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 128 + SIGTERM) << run.Err();
    EXPECT_TRUE(testing_support::RendererEnded(*seen));
}

TEST(Titlehost, AReaderThatGoesAwayEndsTheRunNormally) {
    Titlehost run({"--synthetic", "--y4m", "444", "--size", "64x36"}, Titlehost::Out::kClosedPipe);
    EXPECT_EQ(run.Wait(), host::kExitOk);
    EXPECT_NE(run.Err().find("titlehost: the reader of the video stream has gone away"), std::string::npos)
        << run.Err();
}

TEST(Titlehost, KillingTheHostEndsItsRenderer) {
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    testing_support::ExpectKillingTheHostEndsItsRenderer("fake:paints=1,stay");
}

// Killed before the first picture, a host leaves its region's names (the element lets them go only at
// that picture); the next launch of an element, in any process, removes them.
TEST(Titlehost, NamesLeftByAHostKilledBeforeTheFirstPictureGoAtTheNextLaunch) {
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    std::optional<testing_support::RendererSeen> killed;
    {
        Titlehost run({"fake:paints=0,stay", "--in-process", "--size", "64x48", "-q"});
        killed = testing_support::WaitForRenderer(run.Pid());
        ASSERT_TRUE(killed) << run.Err();
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Wait(), 128 + SIGKILL);
        EXPECT_TRUE(testing_support::RendererEnded(*killed));
    }
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path names[] = {shm / killed->region, shm / (killed->region + ".lock")};
    for (const std::filesystem::path& name : names) {
        ASSERT_TRUE(std::filesystem::exists(name)) << name;
        // Left a while ago: a younger name may belong to a host that is still starting its renderer.
        std::filesystem::last_write_time(name,
                                         std::filesystem::last_write_time(name) - std::chrono::minutes(1));
    }
    // Long enough for a renderer started beside a busy test run to paint: a run without a picture of the
    // page's is a failure of its own.
    Titlehost next({"fake:paints=1,stay", "--in-process", "--seconds", "3", "--size", "64x48", "-q"});
    EXPECT_EQ(next.Wait(), host::kExitOk) << next.Err();
    for (const std::filesystem::path& name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// The page's actions at their times into the run, in time order; each one the page did not carry out is
// one line, and the run goes on.
TEST(Titlehost, CallsReachThePageAtTheirTimesAndWhatThePageDidNotDoIsOneLineEach) {
    using testing_support::ActionOf;
    const testing_support::RecordedActions received;
    Titlehost run({"fake:paints=1,stay", "--in-process", "--seconds", "1", "--size", "64x36", "-q", "--call",
                   "0.5 play {\"goto\": 2}", "--call", "0 call titles.show Jane \"Doe\"", "--call",
                   "0.2 call fail x", "--call", "0.3 call refuse"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    EXPECT_EQ(
        received.Actions({"call", "play"}),
        (std::vector<frame::PageAction>{ActionOf("call titles.show Jane \"Doe\""), ActionOf("call fail x"),
                                        ActionOf("call refuse"), ActionOf("play {\"goto\": 2}")}))
        << run.Err();
    const std::string err = run.Err();
    EXPECT_NE(err.find("(call) failed: status 500 (fail was asked to)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("(call) refused: status 400 (refuse was asked to)\n"), std::string::npos) << err;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = err.find("titlehost: action ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 2u) << err;
}

// Action lines reach the page as they arrive, while the run goes on past the end of their file; comments
// and blank lines are skipped, a line that is no action is said and skipped, and the progress line counts
// what the page did and did not do.
TEST(Titlehost, CommandsReachThePageAsTheyArriveWithTheDataGivenFirst) {
    using testing_support::ActionOf;
    const testing_support::RecordedActions received;
    const std::filesystem::path cues =
        std::filesystem::temp_directory_path() / ("titlehost-cues-" + std::to_string(getpid()));
    std::filesystem::remove(cues);
    ASSERT_EQ(mkfifo(cues.c_str(), 0600), 0);
    // Open for both ends, so that neither this nor titlehost's open waits for the other.
    int writer = open(cues.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto send = [&](const std::string& text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    const std::set<std::string> kinds{"update", "call", "custom", "stop"};
    Titlehost run({"fake:alternate", "--in-process", "--size", "64x36", "--data", "{\"name\":\"Jane Doe\"}",
                   "--commands", cues.string()});

    send("# the cues\n\nupdate {\"name\":\"Jane\"}\nexplode now\n");
    EXPECT_TRUE(testing_support::Eventually([&] { return received.Of(kinds).size() == 1; })) << run.Err();
    // The last line without its end.
    send("custom highlight {broken\ncall titles.show Jane Doe\ncall fail\nstop");
    close(writer);
    EXPECT_TRUE(testing_support::Eventually([&] { return received.Of(kinds).size() == 4; })) << run.Err();
    EXPECT_EQ(received.Actions(kinds),
              (std::vector<frame::PageAction>{ActionOf("update {\"name\":\"Jane\"}"),
                                              ActionOf("call titles.show Jane Doe"), ActionOf("call fail"),
                                              ActionOf("stop")}))
        << run.Err();
    // The data came first, in the message that opens the renderer's stream.
    const std::vector<nlohmann::json> begins = received.Of({"begin"});
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins[0]["data"], "{\"name\":\"Jane Doe\"}");

    // The end of the file did not end the run: a signal does, once every answer is counted.
    EXPECT_TRUE(testing_support::Eventually([&] {
        return run.Err().find("  actions done 3 failed 1") != std::string::npos;
    })) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), host::kExitOk) << run.Err();
    std::filesystem::remove(cues);
    const std::string err = run.Err();
    const std::string origin = "titlehost: --commands " + cues.string();
    EXPECT_NE(err.find(origin + " line 4: unknown action: explode"), std::string::npos) << err;
    EXPECT_NE(err.find(origin + " line 5: custom: the payload"), std::string::npos) << err;
    EXPECT_NE(err.find("(call) failed: status 500 (fail was asked to)\n"), std::string::npos) << err;
    const std::string summary = err.substr(err.rfind("titlehost: announced"));
    EXPECT_NE(summary.find("  actions done 3 failed 1\n"), std::string::npos) << summary;
}

}  // namespace
