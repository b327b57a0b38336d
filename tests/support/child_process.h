#pragma once

// A child process for tests: started without a shell, killed and reaped when the owner goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testing_support {

// Where a child's standard streams go; those left alone are the test's own.
struct ChildStreams {
    int input = -1;          // a descriptor the child reads as its standard input
    int output = -1;         // a descriptor the child writes its standard output to
    std::string outputFile;  // or a file (made anew) for it
    std::string errorFile;   // a file (made anew) for its standard error
};

class ChildProcess {
public:
    // With `standardErrorFile`, the child's standard error goes to that file (made anew) instead of ours;
    // with `standardInput`, the child reads that descriptor as its standard input.
    explicit ChildProcess(std::vector<std::string> arguments, const std::string& standardErrorFile = {},
                          int standardInput = -1)
        : ChildProcess(std::move(arguments), ChildStreams{standardInput, -1, {}, standardErrorFile}) {}

    ChildProcess(std::vector<std::string> arguments, const ChildStreams& streams) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (streams.input >= 0) posix_spawn_file_actions_adddup2(&actions, streams.input, STDIN_FILENO);
        if (streams.output >= 0) posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
        if (!streams.outputFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.outputFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!streams.errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The exit code once the process has ended by itself within `timeout`, or nothing.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_exitCode;
    }

    // Sends `signal` while the process has not been reaped.
    void Signal(int signal) const {
        if (m_pid > 0) kill(m_pid, signal);
    }

    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

// Runs a program to its end: its exit code, or -1 when it has not ended within `timeout` (it is killed).
inline int RunToEnd(std::vector<std::string> arguments,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ChildProcess child(std::move(arguments));
    return child.WaitForExit(timeout).value_or(-1);
}

}  // namespace testing_support
