#pragma once

// A small HTTP server on 127.0.0.1 for tests: every request gets a fixed answer, none at all (the request
// is held open until the server goes, as a lost resource would be), or a body without end.

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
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
        bool never = false;    // the request is read and never answered
        bool endless = false;  // the body goes on until the client hangs up
    };
    // The answer to a request for `path`; `request` is the whole request head.
    using Handler = std::function<Answer(const std::string& path, const std::string& request)>;

    // Each path has its answer; any other path is not found.
    explicit LocalHttpServer(std::map<std::string, Answer> answers)
        : LocalHttpServer([answers = std::move(answers)](const std::string& path, const std::string&) {
              const auto found = answers.find(path);
              return found != answers.end() ? found->second : Answer{"", "not here"};
          }) {}

    explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler)) {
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
    // Endless bodies whose client hung up.
    int EndlessBodiesStopped() const {
        std::lock_guard lock(m_mutex);
        return m_endlessStopped;
    }

private:
    struct Connection {
        int fd;
        std::string received;
        bool held = false;
        bool endless = false;
    };

    void Serve() {
        std::vector<Connection> connections;
        for (;;) {
            std::vector<pollfd> polled{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Connection& c : connections)
                polled.push_back({c.fd, static_cast<short>(c.endless ? POLLOUT : POLLIN), 0});
            if (poll(polled.data(), polled.size(), -1) < 0) continue;
            if (polled[0].revents != 0) break;
            if (polled[1].revents & POLLIN) {
                const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections.push_back({fd, {}});
            }
            for (std::size_t k = 2; k < polled.size(); ++k) {
                if (polled[k].revents == 0) continue;
                Connection& c = connections[k - 2];
                if (c.endless) {
                    if (!Stream(c)) {
                        close(c.fd);
                        c.fd = -1;
                    }
                    continue;
                }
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
        const Answer answer = m_handler(path, c.received);
        if (answer.never) {
            c.held = true;
            return true;
        }
        const bool found = !answer.contentType.empty();
        std::string reply = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                            "\r\nContent-Type: " + (found ? answer.contentType : "text/plain") +
                            "\r\nConnection: close\r\n";
        if (!answer.endless) reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
        reply += "\r\n" + answer.body;
        if (!SendAll(c.fd, reply)) return false;
        if (!answer.endless) return false;
        c.endless = true;
        fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Writes what the socket takes of an endless body; false once the client has hung up.
    bool Stream(Connection& c) {
        static const std::string chunk(64 * 1024, 'x');
        const ssize_t n = send(c.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n >= 0 || errno == EAGAIN) return true;
        std::lock_guard lock(m_mutex);
        ++m_endlessStopped;
        return false;
    }

    static bool SendAll(int fd, const std::string& bytes) {
        for (std::size_t written = 0; written < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
        return true;
    }

    Handler m_handler;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    int m_endlessStopped = 0;
    std::thread m_thread;
};

}  // namespace testing_support
