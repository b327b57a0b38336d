/*
 * A thread pings the connection every kPingEvery until the connection is closed, a ping times out
 * or the destructor stops it. Lost() joins what that thread left in m_silent with the connection's
 * own closed state.
 */
#include "host/source/server_watch.h"

#include "platform/com/remote/object_connection.h"

namespace host {

ServerWatch::ServerWatch(std::shared_ptr<com::remote::ObjectConnection> connection)
    : m_connection(std::move(connection)), m_thread([this] { Run(); }) {}

ServerWatch::~ServerWatch() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::string ServerWatch::Lost() const {
    {
        std::lock_guard lock(m_mutex);
        // Looked at first: a timed-out ping closes the connection too, and would otherwise be told
        // as a server that has gone.
        if (!m_silent.empty()) return m_silent;
    }
    if (m_connection->IsClosed()) {
        const pid_t pid = m_connection->Bus().PeerPid();
        return "the Quenvar server" + (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
               " has gone: its connection closed";
    }
    return {};
}

void ServerWatch::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kPingEvery, [&] { return m_stopping; })) {
        if (m_connection->IsClosed()) return;
        // Unlocked for the ping, which may take its whole 3 s, so that Lost() does not wait behind
        // it; the destructor's join still does.
        lock.unlock();
        const bool silent = m_connection->Ping(kPingDeadline) == platform::dbus::CallEnd::kTimedOut;
        lock.lock();
        if (silent) {
            const pid_t pid = m_connection->Bus().PeerPid();
            m_silent = "the Quenvar server" +
                       (pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string()) +
                       " does not answer (it is stopped or stuck): its connection is closed";
            // Every call still waiting on it, and every later one, returns at once.
            m_connection->Close();
            return;
        }
    }
}

}  // namespace host
