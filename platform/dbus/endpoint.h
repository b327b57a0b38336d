#pragma once

// Where a class's server listens: a Unix stream socket per user and class in a folder that only the
// user can enter, and the two ends of reaching it. Only peers of the same user, or root, are let in.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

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
    // Told, one line each, when the listener cannot take hosts for a while or stops for good.
    using Report = std::function<void(const std::string& line)>;

    EndpointListener() = default;
    // kAlreadyServed when a live listener answers at `path`; throws std::system_error otherwise.
    Outcome Listen(const std::filesystem::path& path);
    ~EndpointListener() { Close(); }
    EndpointListener(const EndpointListener&) = delete;
    EndpointListener& operator=(const EndpointListener&) = delete;

    // The next trusted peer; empty once the listener is closed. Untrusted peers are closed here. While
    // the process is out of descriptors or memory it waits and tries again (one report per such run),
    // leaving hosts queued; an error that cannot pass closes the listener (reported). One thread at a
    // time.
    UniqueFd Accept(const Report& report = nullptr);
    // Stops taking connections for good: later connects are refused, connections still queued are reset,
    // and the path goes. Idempotent; safe beside a blocked Accept, which then returns.
    void Close();

private:
    // Whether `error` from accept() is worth a wait, with the report of the first in a run.
    bool WaitOut(int error, const std::string& where, const Report& report, bool& reported);

    std::mutex m_mutex;
    UniqueFd m_socket;      // under m_mutex; closed by Close, or by Accept on its way out when it was inside
    bool m_closed = false;  // under m_mutex
    bool m_accepting = false;      // under m_mutex: Accept uses m_socket, so only it may close it
    UniqueFd m_stop;               // an eventfd that ends a blocked Accept; lives as long as the listener
    std::filesystem::path m_path;  // under m_mutex
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace platform::dbus
