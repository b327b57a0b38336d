#pragma once

// titlehost as a user runs it, with standard output and error in files; killed when the test ends.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// titlehost with standard output and error in files; killed when the test ends.
class Titlehost {
public:
    // Standard output: a file; a pipe whose reader has gone; a pipe whose reader never reads.
    enum class Out { kFile, kClosedPipe, kStuckPipe };

    explicit Titlehost(std::vector<std::string> arguments, Out out = Out::kFile)
        : m_out(fs::temp_directory_path() / ("titlehost_out_" + Unique())),
          m_err(fs::temp_directory_path() / ("titlehost_err_" + Unique())) {
        arguments.insert(arguments.begin(), TITLEHOST_PATH);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        int pipeEnds[2] = {-1, -1};
        if (out != Out::kFile && pipe(pipeEnds) == 0) {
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
        // Nobody reads the pipe: the program's first write finds it broken, or, while the read end stays
        // open, the program's writes fill it and then wait for good.
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        if (out == Out::kStuckPipe)
            m_stuckReader = pipeEnds[0];
        else if (pipeEnds[0] >= 0)
            close(pipeEnds[0]);
    }
    ~Titlehost() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stuckReader >= 0) close(m_stuckReader);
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
    pid_t Pid() const { return m_pid; }
    std::uintmax_t OutSize() const { return fs::exists(m_out) ? fs::file_size(m_out) : 0; }
    std::string Out() const { return ReadFile(m_out); }
    std::string Err() const { return ReadFile(m_err); }

private:
    static std::string Unique() {
        static int count = 0;
        return std::to_string(getpid()) + "_" + std::to_string(++count);
    }
    pid_t m_pid = -1;
    int m_stuckReader = -1;
    fs::path m_out;
    fs::path m_err;
};

// Whether the event of titlehost `host` still has its name.
inline bool HostEventNamed(pid_t host) {
    for (const auto& entry : fs::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().starts_with("sem.titlehost-" + std::to_string(host) + "-"))
            return true;
    return false;
}

}  // namespace testing_support
