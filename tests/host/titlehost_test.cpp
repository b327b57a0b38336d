// titlehost as a user runs it: messages and exit codes, the stream it writes, and a clean end on Ctrl-C.
// The synthetic source stands in for the element.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/host_options.h"
#include "host/yuv_frame.h"
#include "tests/host/titlehost_runner.h"

extern char** environ;

namespace {

using testing_support::Titlehost;

TEST(Titlehost, EachUserErrorIsOneLineAndItsOwnExitCode) {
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
    const std::string header = "YUV4MPEG2 W64 H36 F25:1 Ip A1:1 C444\n";
    const std::string out = run.Out();
    EXPECT_EQ(out.rfind(header, 0), 0u);
    EXPECT_EQ(out.size(),
              header.size() + 25 * (6 + host::YuvFrameBytes(kWidth, kHeight, host::Chroma::k444)));
    EXPECT_EQ(run.Err(), "");
}

TEST(Titlehost, CtrlCEndsAnOpenEndedRunCleanlyAfterAWholeFrame) {
    Titlehost run({"--synthetic", "--y4m", "420", "--size", "64x36"});
    const std::size_t header = std::string("YUV4MPEG2 W64 H36 F25:1 Ip A1:1 C420jpeg\n").size();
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

TEST(Titlehost, AReaderThatGoesAwayEndsTheRunNormally) {
    Titlehost run({"--synthetic", "--y4m", "444", "--size", "64x36"}, Titlehost::Out::kClosedPipe);
    EXPECT_EQ(run.Wait(), host::kExitOk);
    EXPECT_NE(run.Err().find("titlehost: the reader of the video stream has gone away"), std::string::npos)
        << run.Err();
}

}  // namespace
