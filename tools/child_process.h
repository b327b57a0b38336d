#pragma once

// A started program that is always ended with everything it started: killed and reaped when the
// object goes, so that neither it nor its helpers outlive the caller.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tools {

class ChildProcess {
public:
    // Starts arguments[0] (a path) with the arguments, in a process group of its own: a terminal's Ctrl-C
    // then reaches only the caller, which ends the child in order. With `standardOutput` >= 0 the child
    // writes its standard output there (a pipe the caller reads), else where the caller's goes; the same
    // for `standardError`. Throws std::system_error when the program cannot be started.
    explicit ChildProcess(std::vector<std::string> arguments, int standardOutput = -1,
                          int standardError = -1);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t Pid() const { return m_pid; }

    // True once the child has ended on its own (it is then reaped).
    bool HasExited();

    // Kills the child and all its descendants with SIGKILL and waits until they are gone. Idempotent.
    void Kill() noexcept;

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

}  // namespace tools
