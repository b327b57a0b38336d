#pragma once

// A small HTTP server on 127.0.0.1 for tests: every path has a fixed answer, or none at all (the
// request is held open until the server goes), as a page's slow or lost resources would be.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LocalHttpServer {
public:
    struct Answer {
        std::string contentType;
        std::string body;
        bool never = false;  // the request is read and never answered
    };

    explicit LocalHttpServer(std::map<std::string, Answer> answers) : m_answers(std::move(answers)) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            pipe2(m_stop, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot start the test HTTP server");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer() {
        (void)!write(m_stop[1], "x", 1);
        m_thread.join();
        for (int fd : {m_listener, m_stop[0], m_stop[1]}) close(fd);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    struct Connection {
        int fd;
        std::string received;
        bool held = false;
    };

    void Serve() {
        std::vector<Connection> connections;
        for (;;) {
            std::vector<pollfd> polled{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Connection& c : connections) polled.push_back({c.fd, POLLIN, 0});
            if (poll(polled.data(), polled.size(), -1) < 0) continue;
            if (polled[0].revents != 0) break;
            if (polled[1].revents & POLLIN) {
                const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back({fd, {}});
            }
            for (std::size_t k = 2; k < polled.size(); ++k) {
                if (polled[k].revents == 0) continue;
                Connection& c = connections[k - 2];
                char buffer[4096];
                const ssize_t n = read(c.fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(c.fd);
                    c.fd = -1;
                    continue;
                }
                if (c.held) continue;
                c.received.append(buffer, static_cast<std::size_t>(n));
                if (c.received.find("\r\n\r\n") == std::string::npos) continue;
                if (!Reply(c)) {
                    close(c.fd);
                    c.fd = -1;
                }
            }
            std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        }
        for (const Connection& c : connections) close(c.fd);
    }

    // Writes the answer to the request in `c`; false when the connection is done with.
    bool Reply(Connection& c) {
        const std::size_t start = c.received.find(' ') + 1;
        const std::string path = c.received.substr(start, c.received.find(' ', start) - start);
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(path);
        }
        const auto found = m_answers.find(path);
        if (found != m_answers.end() && found->second.never) {
            c.held = true;
            return true;
        }
        const bool known = found != m_answers.end();
        const std::string body = known ? found->second.body : "not here";
        const std::string reply = std::string(known ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                  "\r\nContent-Type: " + (known ? found->second.contentType : "text/plain") +
                                  "\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        for (std::size_t written = 0; written < reply.size();) {
            const ssize_t n = send(c.fd, reply.data() + written, reply.size() - written, MSG_NOSIGNAL);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        return false;
    }

    std::map<std::string, LocalHttpServer::Answer> m_answers;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace testing_support
