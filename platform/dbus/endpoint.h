#pragma once

// Where a class's server listens: a Unix stream socket per user and class in a folder that only the
// user can enter, and the two ends of reaching it. Only peers of the same user, or root, are let in.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernel/unique_fd.h"

namespace platform::dbus {

// The user's folder for endpoints: $XDG_RUNTIME_DIR/quenvar, or /tmp/quenvar-<uid> without that
// variable. Created 0700 when missing; refused (std::system_error, EACCES) when it is not a real folder
// of ours that only we can enter, since whoever could replace a socket in it could stand in for the
// server.
std::filesystem::path EndpointFolder();

// Connects to the socket at `path`; empty with errno set (ENOENT, ECONNREFUSED: nobody listens; EAGAIN:
// a listener whose queue stayed full for `deadline`, as a stopped server's does).
UniqueFd ConnectEndpoint(const std::filesystem::path& path,
                         std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

// True when the peer of a connected socket runs as our user or as root.
bool PeerIsTrusted(int socket);

// A listening socket at a path. A socket file that nobody listens behind is replaced; a live one is
// left alone. The path goes with the listener, unless another listener has taken it over since.
class EndpointListener {
public:
    enum class Outcome { kListening, kAlreadyServed };
    EndpointListener() = default;
    // kAlreadyServed when a live listener answers at `path`; throws std::system_error otherwise.
    Outcome Listen(const std::filesystem::path& path);
    ~EndpointListener() { Close(); }
    EndpointListener(const EndpointListener&) = delete;
    EndpointListener& operator=(const EndpointListener&) = delete;

    int Fd() const { return m_socket.Get(); }
    // The next trusted peer; empty when the listener was closed. Untrusted peers are closed here.
    UniqueFd Accept();
    // Stops taking connections and removes the path. Idempotent; safe beside a blocked Accept.
    void Close();

private:
    UniqueFd m_socket;
    UniqueFd m_stop;  // an eventfd that ends a blocked Accept
    std::filesystem::path m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace platform::dbus
