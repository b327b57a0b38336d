#pragma once

// A process a test stops (SIGSTOP) to see what a peer that does not answer does. It is continued when the
// object goes; and should the test's process end first, however it ends (a crash, a time-out's SIGKILL),
// a watcher of the object's own continues it and kills it, so that no stopped process is left for good.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace testing_support {

class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : m_pid(pid) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        m_watcher = fork();
        if (m_watcher == 0) Watch(ends[0]);
        close(ends[0]);
        if (m_watcher < 0) {
            close(ends[1]);
            return;
        }
        m_standDown = ends[1];
        m_stopped = kill(m_pid, SIGSTOP) == 0;
    }
    ~StoppedProcess() {
        Continue();
        if (m_standDown < 0) return;
        // A byte before the end: the test went on to here, nothing is to be killed.
        [[maybe_unused]] const ssize_t written = write(m_standDown, "x", 1);
        close(m_standDown);
        while (waitpid(m_watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    // Whether the process was stopped (it existed, and the watcher runs).
    bool Stopped() const { return m_stopped; }
    // Lets it run again before the object goes. Idempotent.
    void Continue() {
        if (std::exchange(m_stopped, false)) kill(m_pid, SIGCONT);
    }

private:
    // In the forked child of a threaded process: system calls only. In a group of its own, so that a
    // signal to the test's group leaves it to do its work.
    [[noreturn]] void Watch(int end) const {
        setpgid(0, 0);
        close_range(0, static_cast<unsigned>(end) - 1, 0);
        close_range(static_cast<unsigned>(end) + 1, ~0U, 0);
        char byte = 0;
        ssize_t got;
        do {
            got = read(end, &byte, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) {
            kill(m_pid, SIGCONT);
            kill(m_pid, SIGKILL);
        }
        _exit(0);
    }

    pid_t m_pid;
    pid_t m_watcher = -1;
    int m_standDown = -1;  // the write end: closed without a byte when the test's process ends
    bool m_stopped = false;
};

}  // namespace testing_support
