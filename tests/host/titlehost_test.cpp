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

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// titlehost with standard output and error in files; killed when the test ends.
class Titlehost {
public:
    enum class Out { kFile, kClosedPipe };

    explicit Titlehost(std::vector<std::string> arguments, Out out = Out::kFile)
        : m_out(fs::temp_directory_path() / ("titlehost_out_" + std::to_string(getpid()))),
          m_err(fs::temp_directory_path() / ("titlehost_err_" + std::to_string(getpid()))) {
        arguments.insert(arguments.begin(), TITLEHOST_PATH);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        int pipeEnds[2] = {-1, -1};
        if (out == Out::kClosedPipe && pipe(pipeEnds) == 0) {
            posix_spawn_file_actions_adddup2(&files, pipeEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&files, pipeEnds[0]);
        } else {
            posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, m_out.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&m_pid, argv[0], &files, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
        // Nobody reads the pipe: the program's first write finds it broken.
        for (int end : pipeEnds)
            if (end >= 0) close(end);
    }
    ~Titlehost() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        fs::remove(m_out);
        fs::remove(m_err);
    }

    // The exit code; -1 when it has not ended within a minute (a hang).
    int Wait() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void Signal(int signal) { kill(m_pid, signal); }
    std::uintmax_t OutSize() const { return fs::exists(m_out) ? fs::file_size(m_out) : 0; }
    std::string Out() const { return ReadFile(m_out); }
    std::string Err() const { return ReadFile(m_err); }

private:
    pid_t m_pid = -1;
    fs::path m_out;
    fs::path m_err;
};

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
