#pragma once

// A child process for tests: started without a shell, killed and reaped when the owner goes, and killed
// by the kernel when the test process ends without its owner going.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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
        // An exec that fails writes its errno here; one that succeeds closes it.
        int failure[2];
        if (pipe2(failure, O_CLOEXEC) != 0) return;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // The child goes with the test however the test ends (killed at its timeout, by a signal, by a
            // broken pipe): a renderer left behind would run on for good. Only async-signal-safe calls here.
            const auto fail = [&failure] {
                const int error = errno;
                [[maybe_unused]] const ssize_t written = write(failure[1], &error, sizeof error);
                _exit(127);
            };
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
            if (getppid() != parent) _exit(127);
            if (streams.input >= 0 && dup2(streams.input, STDIN_FILENO) < 0) fail();
            if (streams.output >= 0 && dup2(streams.output, STDOUT_FILENO) < 0) fail();
            for (const auto& [file, stream] : {std::pair{&streams.outputFile, STDOUT_FILENO},
                                               std::pair{&streams.errorFile, STDERR_FILENO}}) {
                if (file->empty()) continue;
                const int opened = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (opened < 0 || dup2(opened, stream) < 0) fail();
            }
            execve(argv[0], argv.data(), environ);
            fail();
        }
        close(failure[1]);
        int error = 0;
        if (m_pid > 0 && read(failure[0], &error, sizeof error) == sizeof error) {
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        close(failure[0]);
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
