#pragma once

// A pipe from a started program to the caller: the child gets the write end as its output, the caller
// closes its own copy once the child has it, so that the read end sees the end when the child goes. Both
// ends are closed on exec, so a pipe never leaks into another child.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tools {

class Pipe {
public:
    // `size`: the pipe's capacity in bytes (fewer wake-ups for large pictures); 0 keeps the default.
    explicit Pipe(int size = 0) {
        if (pipe2(m_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        if (size > 0) fcntl(m_fds[0], F_SETPIPE_SZ, size);
    }
    ~Pipe() {
        CloseWriteEnd();
        close(m_fds[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int ReadEnd() const { return m_fds[0]; }
    int WriteEnd() const { return m_fds[1]; }
    void CloseWriteEnd() {
        if (m_fds[1] >= 0) close(m_fds[1]);
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

}  // namespace tools
