#pragma once

// A D-Bus connection between two peers over one connected Unix stream socket, with no bus daemon in
// between. sd-bus speaks the wire format and the handshake; this class gives it the threads that a peer
// of object calls needs: one reader thread that never runs a handler, calls from any thread that each
// wait for their own reply, and incoming calls handed to the owner as they arrive. So a call made while
// the peer calls back never deadlocks: the reply and the callback arrive on the reader, and the callback
// runs wherever the owner sends it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dbus/message.h"

namespace platform::dbus {

enum class Side { kClient, kServer };

// How a call ended: with the peer's reply, with the connection's end, or past its deadline with no reply
// (a peer that is stopped or stuck; a reply that comes later is dropped).
enum class CallEnd { kReplied, kClosed, kTimedOut };

struct CallReply {
    Message message;  // the reply (a return or an error) when kReplied
    CallEnd end = CallEnd::kClosed;
};

struct ConnectionHandlers {
    // On the reader thread, for every incoming method call except the standard peer interface, which
    // sd-bus answers itself. Must not block.
    std::function<void(Message call)> onCall;
    // On the reader thread, for every signal. Must not block.
    std::function<void(Message signal)> onSignal;
    // Once, on the reader thread, after the connection has closed and every waiting call has returned.
    std::function<void()> onClosed;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Takes `socket` (a connected Unix stream socket) and starts the handshake. Throws std::system_error
    // when sd-bus refuses the socket. Nothing is read, and no handler called, before Start.
    static std::shared_ptr<Connection> Open(int socket, Side side, ConnectionHandlers handlers);
    // Starts the reader thread, once the owner is ready for its handlers.
    void Start();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // New messages; empty when the connection has closed or memory ran out.
    Message NewCall(const std::string& path, const char* interface, const char* member);
    Message NewReturn(const Message& call);
    Message NewError(const Message& call, const char* name, const std::string& text);
    Message NewSignal(const std::string& path, const char* interface, const char* member);

    // Sends `call` and waits for its reply (a return or an error), at most `deadline`.
    CallReply Call(Message call, std::chrono::milliseconds deadline);
    // The peer's own answer to org.freedesktop.DBus.Peer.Ping within `deadline`: a peer process that runs
    // answers it on its reader, whatever its objects are doing.
    CallEnd Ping(std::chrono::milliseconds deadline);
    // Sends without waiting for anything; false when the connection has closed.
    bool Send(const Message& message);

    // Ends the connection: the peer sees it close, waiting calls return empty. Does not wait.
    void Close();
    bool IsClosed() const;
    // The peer's process id, as the kernel gave it when the socket connected.
    pid_t PeerPid() const { return m_peerPid; }

private:
    Connection(int socket, ConnectionHandlers handlers);
    static int Filter(sd_bus_message* message, void* self, sd_bus_error* error);
    void Run();
    void Wake();
    // Whether a message just sent is still (partly) queued; under m_lock.
    bool LeftInQueue();

    int m_socket;
    pid_t m_peerPid = -1;
    BusLock m_lock = std::make_shared<std::recursive_mutex>();
    sd_bus* m_bus = nullptr;  // under m_lock
    ConnectionHandlers m_handlers;
    int m_wake = -1;  // an eventfd that brings the reader back to recompute what it waits for

    mutable std::mutex m_pendingMutex;
    std::condition_variable m_replied;
    std::map<std::uint64_t, Message> m_pending;  // by cookie; empty message until the reply comes
    bool m_closed = false;

    std::once_flag m_started;
};

}  // namespace platform::dbus
