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
    m_stop.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stop) throw Refused(errno, path, "eventfd");
    m_path = path;
    m_socket = std::move(socket);
    return Outcome::kListening;
}

UniqueFd EndpointListener::Accept() {
    while (m_socket) {
        pollfd waits[2] = {{m_socket.Get(), POLLIN, 0}, {m_stop.Get(), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        if (waits[1].revents != 0) return {};
        UniqueFd peer(accept4(m_socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            return {};
        }
        if (PeerIsTrusted(peer.Get())) return peer;
    }
    return {};
}

void EndpointListener::Close() {
    if (m_stop) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop.Get(), &one, sizeof one);
    }
    if (!m_path.empty()) {
        // Only our own socket file: a newer server may already listen at the same path.
        struct stat now {};
        if (stat(m_path.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode)
            unlink(m_path.c_str());
        m_path.clear();
    }
}

}  // namespace platform::dbus
