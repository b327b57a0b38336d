#pragma once

// Whether the server behind a host's element is still there. A server that ends closes the connection,
// which is seen at once; a server that is stopped or stuck keeps it open and answers nothing, so it is
// asked every second to answer a ping, and taken for gone (its connection closed, so that every call on it
// returns at once) when it does not answer within kPingDeadline.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace com::remote {
class ObjectConnection;
}

namespace host {

class ServerWatch {
public:
    static constexpr std::chrono::milliseconds kPingEvery{1'000};
    static constexpr std::chrono::milliseconds kPingDeadline{3'000};

    explicit ServerWatch(std::shared_ptr<com::remote::ObjectConnection> connection);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Empty while the server is there; otherwise what became of it, for the user.
    std::string Lost() const;

private:
    void Run();

    std::shared_ptr<com::remote::ObjectConnection> m_connection;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::string m_silent;  // set when the server stopped answering
    std::thread m_thread;
};

}  // namespace host
