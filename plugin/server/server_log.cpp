#include "plugin/server/server_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/dbus/endpoint.h"

namespace server {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

ServerLog::ServerLog(std::filesystem::path path, std::uintmax_t bound, int fd)
    : m_path(std::move(path)), m_bound(bound), m_fd(fd) {
    Open();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) Fail("cannot make the log's pipe");
    m_reader.Reset(ends[0]);
    const platform::UniqueFd writer(ends[1]);
    m_stop.Reset(eventfd(0, EFD_CLOEXEC));
    if (!m_stop) Fail("cannot make the log's stop");
    // The reader drains without waiting once asked to stop.
    fcntl(m_reader.Get(), F_SETFL, O_NONBLOCK);
    // dup2 leaves the copy open across exec: the programs started from here write to the log too.
    if (dup2(writer.Get(), m_fd) < 0) Fail("cannot write to the log");
    m_thread = std::thread([this] { Run(); });
}

ServerLog::~ServerLog() {
    if (const platform::UniqueFd devNull(open("/dev/null", O_WRONLY | O_CLOEXEC)); devNull)
        dup2(devNull.Get(), m_fd);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_stop.Get(), &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
}

std::filesystem::path ServerLog::DefaultPath() {
    return platform::dbus::EndpointFolder() / "Quenvar.log";
}

void ServerLog::Open() {
    // The folder is the user's alone; a link put in the log's place is still not followed.
    platform::UniqueFd file(
        open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) Fail("cannot open " + m_path.string());
    struct stat status {};
    m_size = fstat(file.Get(), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
    m_file = std::move(file);
}

void ServerLog::Run() {
    char buffer[65536];
    bool stopping = false;
    for (;;) {
        const ssize_t got = read(m_reader.Get(), buffer, sizeof buffer);
        if (got > 0) {
            Keep(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) return;  // every writer has gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN || stopping) return;
        pollfd waits[2] = {{m_reader.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) return;
        // What is still in the pipe is read before the end.
        if (waits[1].revents != 0) stopping = true;
    }
}

void ServerLog::Keep(const char* bytes, std::size_t size) {
    if (m_size > 0 && m_size + size > m_bound) {
        std::error_code ignored;
        std::filesystem::rename(m_path, m_path.string() + ".1", ignored);
        try {
            Open();
        } catch (const std::system_error&) {
            // The old log stays open: better a log past its bound than none.
        }
    }
    while (size > 0) {
        const ssize_t written = write(m_file.Get(), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a full disk costs these lines, not the server
        bytes += written;
        size -= static_cast<std::size_t>(written);
        m_size += static_cast<std::uintmax_t>(written);
    }
}

void SayLine(std::string_view line) {
    std::string text = "Quenvar: ";
    text.append(line).append("\n");
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace server
