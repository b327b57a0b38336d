/*
 * Carries D-Bus messages between two sides directly over a socket, with no bus daemon. A detached
 * reader thread, begun by Start, drives sd-bus and passes signals and calls to the handlers;
 * replies go through m_pending, by cookie, to the thread waiting in Call. m_lock guards the sd-bus
 * object, m_pendingMutex the waiting calls and m_closed; code that needs both takes m_lock first.
 * Close only ends the stream, and the reader then marks the connection closed, wakes the waiters
 * and calls onClosed.
 */
#include "platform/dbus/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::dbus {

namespace {

// sd-bus returns errors as negative errno values, while the category expects them positive.
std::system_error BusError(int negativeErrno, const char* what) {
    return std::system_error(-negativeErrno, std::generic_category(), what);
}

// Milliseconds until sd-bus's absolute CLOCK_MONOTONIC deadline, for poll.
int PollTimeout(std::uint64_t deadlineUsec) {
    // UINT64_MAX stands for no deadline, and -1 makes poll wait without a limit.
    if (deadlineUsec == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUsec =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000U + static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
    if (deadlineUsec <= nowUsec) return 0;
    // Rounded up so that poll does not return just before the deadline and spin: 1 microsecond
    // left gives 1 ms, 1001 give 2.
    const std::uint64_t ms = (deadlineUsec - nowUsec + 999) / 1000;
    // The cap keeps the result within int. Waking early is harmless, as the reader asks sd-bus for
    // the deadline again.
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

}  // namespace

Connection::Connection(int socket, ConnectionHandlers handlers)
    : m_socket(socket), m_handlers(std::move(handlers)) {}

std::shared_ptr<Connection> Connection::Open(int socket, Side side, ConnectionHandlers handlers) {
    // From here the connection owns `socket`: a throw below destroys it, and the destructor closes
    // the descriptor, so the caller must not.
    std::shared_ptr<Connection> connection(new Connection(socket, std::move(handlers)));
    Connection& c = *connection;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) c.m_peerPid = peer.pid;

    // Lets other threads end the reader's poll. Non-blocking, so neither Wake nor the read in Run
    // can stall.
    c.m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c.m_wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    if (const int r = sd_bus_new(&c.m_bus); r < 0) throw BusError(r, "sd_bus_new");
    // sd-bus closes its descriptor when the stream ends; ours stays valid for Close() until the end.
    const int busSocket = fcntl(socket, F_DUPFD_CLOEXEC, 3);
    if (busSocket < 0) throw std::system_error(errno, std::generic_category(), "dup");
    if (const int r = sd_bus_set_fd(c.m_bus, busSocket, busSocket); r < 0) {
        // sd-bus takes over the descriptor only on success.
        close(busSocket);
        throw BusError(r, "sd_bus_set_fd");
    }
    // Only the accepting side supplies an id, which D-Bus authentication sends to the client.
    if (side == Side::kServer) {
        sd_id128_t id{};
        if (const int r = sd_id128_randomize(&id); r < 0) throw BusError(r, "sd_id128_randomize");
        if (const int r = sd_bus_set_server(c.m_bus, 1, id); r < 0) throw BusError(r, "sd_bus_set_server");
    }
    // Both sides must offer descriptors, or none can cross (the picture buffer does).
    if (const int r = sd_bus_negotiate_fds(c.m_bus, 1); r < 0) throw BusError(r, "sd_bus_negotiate_fds");
    // Installed before the bus starts, so no message is processed without it. It holds a bare
    // pointer to the connection; the reader's shared reference keeps that valid while messages are
    // processed.
    if (const int r = sd_bus_add_filter(c.m_bus, nullptr, &Connection::Filter, &c); r < 0)
        throw BusError(r, "sd_bus_add_filter");
    if (const int r = sd_bus_start(c.m_bus); r < 0) throw BusError(r, "sd_bus_start");
    return connection;
}

// Nothing is received before this call; repeated calls do nothing. It needs a connection held by a
// shared_ptr, as Open returns it.
void Connection::Start() {
    // The reader holds the connection until it ends, so nothing of it outlives the reader and nobody need
    // wait for it: the last reference may well go on the reader itself. A connection kept for the life of
    // the process would otherwise leave a finished reader nobody joins once its peer has gone.
    std::call_once(m_started, [this] { std::thread([self = shared_from_this()] { self->Run(); }).detach(); });
}

Connection::~Connection() {
    Close();
    {
        // Messages carry this same lock and may still refer to the bus, so the bus is released
        // under it.
        std::lock_guard guard(*m_lock);
        if (m_bus != nullptr) sd_bus_close_unref(std::exchange(m_bus, nullptr));
    }
    if (m_wake >= 0) close(m_wake);
    close(m_socket);
}

// The destination is null because a direct connection has no bus names. The result is empty once
// the connection is closed or if sd-bus refuses the arguments.
Message Connection::NewCall(const std::string& path, const char* interface, const char* member) {
    std::lock_guard guard(*m_lock);
    sd_bus_message* message = nullptr;
    if (IsClosed() ||
        sd_bus_message_new_method_call(m_bus, &message, nullptr, path.c_str(), interface, member) < 0)
        return {};
    return Message(message, m_lock);
}

Message Connection::NewReturn(const Message& call) {
    std::lock_guard guard(*m_lock);
    sd_bus_message* message = nullptr;
    if (IsClosed() || sd_bus_message_new_method_return(call.Get(), &message) < 0) return {};
    return Message(message, m_lock);
}

Message Connection::NewSignal(const std::string& path, const char* interface, const char* member) {
    std::lock_guard guard(*m_lock);
    sd_bus_message* message = nullptr;
    if (IsClosed() || sd_bus_message_new_signal(m_bus, &message, path.c_str(), interface, member) < 0)
        return {};
    return Message(message, m_lock);
}

Message Connection::NewError(const Message& call, const char* name, const std::string& text) {
    std::lock_guard guard(*m_lock);
    sd_bus_message* message = nullptr;
    const sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(name, text.c_str());
    if (IsClosed() || sd_bus_message_new_method_error(call.Get(), &message, &error) < 0) return {};
    return Message(message, m_lock);
}

// Sends the call, then sleeps until Filter fills its slot, the connection closes or the deadline
// passes. Must not be called from onCall or onSignal: they run on the reader, which could not
// receive the reply while it waits here.
CallReply Connection::Call(Message call, std::chrono::milliseconds deadline) {
    std::uint64_t cookie = 0;
    bool queued = false;
    {
        std::lock_guard guard(*m_lock);
        // The cookie is known only after the send, when the reply may already be on its way. The
        // locks keep the reader from looking for the slot before it is there.
        std::lock_guard pending(m_pendingMutex);
        if (m_closed || !call || sd_bus_send(m_bus, call.Get(), &cookie) < 0) return {};
        m_pending.emplace(cookie, Message());
        queued = LeftInQueue();
    }
    // Done after both locks are released, so the woken reader does not run straight into them.
    if (queued) Wake();
    std::unique_lock pending(m_pendingMutex);
    const auto slot = m_pending.find(cookie);
    const bool ended =
        m_replied.wait_for(pending, deadline, [&] { return m_closed || static_cast<bool>(slot->second); });
    CallReply reply;
    reply.message = std::move(slot->second);
    // A reply that comes after a timeout finds no slot in Filter and is dropped.
    m_pending.erase(slot);
    // The message is tested first, so a reply that arrived together with the close or the deadline
    // still counts.
    if (reply.message)
        reply.end = CallEnd::kReplied;
    else
        reply.end = ended ? CallEnd::kClosed : CallEnd::kTimedOut;
    return reply;
}

// An error reply also gives kReplied: it shows as well as a normal one that the peer answers.
CallEnd Connection::Ping(std::chrono::milliseconds deadline) {
    Message ping = NewCall("/", "org.freedesktop.DBus.Peer", "Ping");
    if (!ping) return CallEnd::kClosed;
    return Call(std::move(ping), deadline).end;
}

bool Connection::Send(const Message& message) {
    bool queued = false;
    {
        std::lock_guard guard(*m_lock);
        if (IsClosed() || !message || sd_bus_send(m_bus, message.Get(), nullptr) < 0) return false;
        queued = LeftInQueue();
    }
    if (queued) Wake();
    return true;
}

bool Connection::LeftInQueue() {
    // sd-bus writes at once when the socket takes it all; only what it had to keep needs the reader to
    // wait for the socket to drain (waking it for nothing costs two context switches a message).
    const int events = sd_bus_get_events(m_bus);
    // A negative result wakes the reader too, which meets the same error in Run and closes.
    return events < 0 || (events & POLLOUT) != 0;
}

// Takes no lock, so it can cut the stream while another thread holds m_lock. sd-bus's duplicate
// descriptor shares the stream and ends with it. IsClosed may still be false when this returns.
void Connection::Close() {
    // The reader sees the end of the stream and does the rest.
    shutdown(m_socket, SHUT_RDWR);
    Wake();
}

bool Connection::IsClosed() const {
    std::lock_guard pending(m_pendingMutex);
    return m_closed;
}

void Connection::Wake() {
    const std::uint64_t one = 1;
    // The write can fail with a full counter, but then the descriptor is readable and the reader
    // wakes anyway.
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

// Called from sd_bus_process on the reader with m_lock held, so a slow handler holds up senders as
// well. Returning 1 ends the handling of a message; 0 leaves it to sd-bus.
int Connection::Filter(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& c = *static_cast<Connection*>(self);
    std::uint8_t type = 0;
    sd_bus_message_get_type(message, &type);
    if (type == SD_BUS_MESSAGE_METHOD_RETURN || type == SD_BUS_MESSAGE_METHOD_ERROR) {
        std::uint64_t cookie = 0;
        if (sd_bus_message_get_reply_cookie(message, &cookie) < 0) return 1;
        std::lock_guard pending(c.m_pendingMutex);
        if (const auto slot = c.m_pending.find(cookie); slot != c.m_pending.end()) {
            // sd-bus only lends the message to the filter; the added reference is the one that
            // Message owns.
            slot->second = Message(sd_bus_message_ref(message), c.m_lock);
            c.m_replied.notify_all();
        }
        return 1;
    }
    if (type == SD_BUS_MESSAGE_SIGNAL) {
        if (c.m_handlers.onSignal) c.m_handlers.onSignal(Message(sd_bus_message_ref(message), c.m_lock));
        return 1;
    }
    if (type != SD_BUS_MESSAGE_METHOD_CALL) return 1;
    // Ping and GetMachineId: sd-bus's own answers.
    if (sd_bus_message_has_signature(message, "") > 0) {
        const char* interface = sd_bus_message_get_interface(message);
        if (interface != nullptr && std::strcmp(interface, "org.freedesktop.DBus.Peer") == 0) return 0;
    }
    if (c.m_handlers.onCall) c.m_handlers.onCall(Message(sd_bus_message_ref(message), c.m_lock));
    return 1;
}

void Connection::Run() {
    for (;;) {
        bool closed = false;
        // poll skips a negative descriptor; the bus's own is filled in below.
        pollfd waits[2] = {{-1, 0, 0}, {m_wake, POLLIN, 0}};
        int timeout = -1;
        {
            std::lock_guard guard(*m_lock);
            // Repeated until nothing is left: sd-bus may hold messages it has already read, for
            // which poll would not report the socket.
            for (;;) {
                const int r = sd_bus_process(m_bus, nullptr);
                if (r < 0) {
                    closed = true;
                    break;
                }
                if (r == 0) break;
            }
            if (!closed) {
                // Asked anew each round, because POLLOUT is wanted only while output is queued.
                const int events = sd_bus_get_events(m_bus);
                std::uint64_t deadline = UINT64_MAX;
                if (events < 0 || sd_bus_get_timeout(m_bus, &deadline) < 0) {
                    closed = true;
                } else {
                    waits[0].fd = sd_bus_get_fd(m_bus);
                    waits[0].events = static_cast<short>(events);
                    timeout = PollTimeout(deadline);
                }
            }
        }
        if (closed) break;
        if (poll(waits, 2, timeout) < 0 && errno != EINTR) break;
        if (waits[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Resets the counter, or the next poll would return at once.
            [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
        }
    }
    {
        // Set under the mutex, so a Call cannot test m_closed, then start waiting and miss the
        // notification.
        std::lock_guard pending(m_pendingMutex);
        m_closed = true;
        m_replied.notify_all();
    }
    // Called with no lock held and after m_closed is set, so the handler already sees the
    // connection as closed.
    if (m_handlers.onClosed) m_handlers.onClosed();
    // What the handlers captured may hold this connection: let it go here, not at the destructor.
    m_handlers = {};
}

}  // namespace platform::dbus
