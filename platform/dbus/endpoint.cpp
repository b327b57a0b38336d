#include "platform/dbus/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform::dbus {

namespace {

std::system_error Refused(int error, const std::filesystem::path& path, const char* why) {
    return std::system_error(error, std::generic_category(), path.string() + ": " + why);
}

// Makes `folder` if it is missing and checks that it is ours alone.
void EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Refused(errno, folder, "cannot create the folder");
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) throw Refused(errno, folder, "cannot examine the folder");
    if (!S_ISDIR(info.st_mode)) throw Refused(EACCES, folder, "not a folder");
    if (info.st_uid != geteuid()) throw Refused(EACCES, folder, "owned by another user");
    if ((info.st_mode & 077) != 0) throw Refused(EACCES, folder, "other users can enter it");
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

std::filesystem::path EndpointFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::filesystem::path folder;
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "quenvar";
    } else {
        folder = "/tmp/quenvar-" + std::to_string(geteuid());
    }
    EnsurePrivateFolder(folder);
    return folder;
}

UniqueFd ConnectEndpoint(const std::filesystem::path& path, std::chrono::milliseconds deadline) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        errno = ENAMETOOLONG;
        return {};
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return {};
    // A Unix socket's connect waits while the listener's queue is full, bounded by the send timeout.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timeval bound{static_cast<time_t>(seconds.count()),
                        static_cast<suseconds_t>((deadline - seconds) / std::chrono::microseconds(1))};
    const timeval none{};
    setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    int result;
    do {
        result = connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EINPROGRESS) errno = EAGAIN;
        return {};
    }
    setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    return socket;
}

bool PeerIsTrusted(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return peer.uid == geteuid() || peer.uid == 0;
}

EndpointListener::Outcome EndpointListener::Listen(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) throw Refused(ENAMETOOLONG, path, "path too long for a socket");
    if (ConnectEndpoint(path)) return Outcome::kAlreadyServed;

    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) throw Refused(errno, path, "cannot make a socket");
    // Nobody answers there: whatever is left at the path is a dead server's.
    struct stat left {};
    if (lstat(path.c_str(), &left) == 0) {
        if (!S_ISSOCK(left.st_mode)) throw Refused(EEXIST, path, "something other than a socket is there");
        unlink(path.c_str());
    }
    if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Two servers starting at once: the one that lost the race leaves the path to the other.
        if (errno == EADDRINUSE && ConnectEndpoint(path)) return Outcome::kAlreadyServed;
        throw Refused(errno, path, "cannot bind");
    }
    if (listen(socket.Get(), 64) != 0) throw Refused(errno, path, "cannot listen");
    struct stat mine {};
    if (stat(path.c_str(), &mine) == 0) {
        m_device = mine.st_dev;
        m_inode = mine.st_ino;
    }
    UniqueFd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) throw Refused(errno, path, "eventfd");
    std::lock_guard lock(m_mutex);
    m_stop = std::move(stop);
    m_path = path;
    m_socket = std::move(socket);
    m_closed = false;
    return Outcome::kListening;
}

bool EndpointListener::WaitOut(int error, const std::string& where, const Report& report, bool& reported) {
    // Out of descriptors or memory: the hosts stay queued until some come free. Polled, since nothing
    // announces a freed descriptor; the stop still ends the pause at once.
    constexpr int kPauseMs = 100;
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return false;
    if (!reported && report)
        report(where + " takes no host for now (" + std::generic_category().message(error) +
               "); it tries again until it can");
    reported = true;
    pollfd stop{m_stop.Get(), POLLIN, 0};
    poll(&stop, 1, kPauseMs);
    return true;
}

UniqueFd EndpointListener::Accept(const Report& report) {
    int socket = -1;
    std::string where;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || !m_socket) return {};
        m_accepting = true;
        socket = m_socket.Get();
        where = m_path.string();
    }
    // A Close that came meanwhile left the descriptor to us: closed only once nobody polls it.
    struct Leaving {
        EndpointListener& self;
        ~Leaving() {
            std::lock_guard lock(self.m_mutex);
            self.m_accepting = false;
            if (self.m_closed) self.m_socket.Reset();
        }
    } leaving{*this};

    bool reported = false;
    // Whether to go on after `error` (of `call`): a wait, or the end of the listener.
    const auto goesOn = [&](int error, const char* call) {
        if (WaitOut(error, where, report, reported)) return true;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return false;
        }
        // This will not pass: hosts are better refused, so that they start a new server, than left
        // waiting in a queue that nobody takes from.
        if (report)
            report(where + " stops taking hosts (" + call + ": " + std::generic_category().message(error) +
                   ")");
        Close();
        return false;
    };
    for (;;) {
        pollfd waits[2] = {{socket, POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            if (goesOn(errno, "poll")) continue;
            return {};
        }
        if (waits[1].revents != 0) return {};
        UniqueFd peer(accept4(socket, nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            const int error = errno;
            // A peer that went before it was taken, or one the system's policy refused.
            if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED ||
                error == EPROTO || error == EPERM)
                continue;
            if (goesOn(error, "accept")) continue;
            return {};
        }
        reported = false;
        if (PeerIsTrusted(peer.Get())) return peer;
    }
}

void EndpointListener::Close() {
    std::filesystem::path path;
    {
        std::lock_guard lock(m_mutex);
        if (m_socket && !m_closed) {
            // Later connects are refused from now on, even while Accept still polls the socket.
            shutdown(m_socket.Get(), SHUT_RDWR);
            // Closing resets the connections still queued; Accept does it as it leaves if it is inside.
            if (!m_accepting) m_socket.Reset();
        }
        m_closed = true;
        path = std::exchange(m_path, {});
    }
    if (m_stop) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop.Get(), &one, sizeof one);
    }
    if (!path.empty()) {
        // Only our own socket file: a newer server may already listen at the same path.
        struct stat now {};
        if (stat(path.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode)
            unlink(path.c_str());
    }
}

}  // namespace platform::dbus
