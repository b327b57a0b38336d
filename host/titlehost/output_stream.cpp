/*
 * A stream buffer that writes straight to a non-blocking descriptor and sleeps in poll while there
 * is no room. The same poll watches an eventfd, which Abandon signals from another thread to end
 * the wait. A write cut short puts the ostream above into a failed state, and FlushOrThrow turns
 * that into an exception, with errno choosing its type.
 */
#include "host/titlehost/output_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/titlehost/run_loop.h"

namespace host {

AbandonableOutput::AbandonableOutput(int fd)
    : m_fd(fd), m_flags(fcntl(fd, F_GETFL)), m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_flags >= 0) fcntl(m_fd, F_SETFL, m_flags | O_NONBLOCK);
}

AbandonableOutput::~AbandonableOutput() {
    // These flags belong to the open file, which other processes may share, so they must not stay
    // changed.
    if (m_flags >= 0) fcntl(m_fd, F_SETFL, m_flags);
    if (m_wake >= 0) close(m_wake);
}

void AbandonableOutput::Abandon() {
    const std::uint64_t one = 1;
    // Nothing reads the eventfd back, so it stays readable and later waits end at once too.
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

std::streamsize AbandonableOutput::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size) {
        // A write may take only part of the data; the loop goes on from there.
        const ssize_t n = write(m_fd, data + done, static_cast<std::size_t>(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return done;  // errno tells why (EPIPE: the reader has gone)
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return done;
        if ((fds[1].revents & POLLIN) != 0) {
            errno = ECANCELED;
            return done;
        }
    }
    return done;
}

AbandonableOutput::int_type AbandonableOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

void FlushOrThrow(std::ostream& out) {
    out.flush();
    if (out) return;
    if (errno == EPIPE) throw OutputClosed("the reader of the video stream has gone away");
    throw OutputError("the video stream cannot be written");
}

}  // namespace host
