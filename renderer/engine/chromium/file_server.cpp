#include "renderer/engine/chromium/file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "renderer/engine/chromium/http_exchange.h"

namespace engine::chromium {

namespace {

using Clock = std::chrono::steady_clock;

// What one connection reads of its file and writes at a time.
constexpr std::size_t kPiece = std::size_t{256} << 10;
// The longest the thread sleeps: lapsed offers and quiet connections are let go at least this often.
constexpr int kLongestSleepMs = 1000;

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// "/" and 128 bits from the system's source of randomness, in hexadecimal.
std::string NewTarget() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string target = "/";
    for (const quint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4) target += kDigits[(word >> shift) & 0xF];
    return target;
}

}  // namespace

// One request and its answer: the head is read, the answer's head and bytes written as the socket takes
// them, and the connection is done.
class FileServer::Connection {
public:
    Connection(platform::UniqueFd socket, Clock::time_point now)
        : m_socket(std::move(socket)), m_quietUntil(now + kQuietHead) {}

    int Socket() const { return m_socket.Get(); }
    short Events() const { return m_answering ? POLLOUT : POLLIN; }
    bool Lapsed(Clock::time_point now) const { return now >= m_quietUntil; }

    // Moves what the socket lets through; false once the connection is done with or broken.
    bool Step(FileServer& server, Clock::time_point now) {
        if (!m_answering && !Read(server)) return false;
        return !m_answering || Write(now);
    }

private:
    bool Read(FileServer& server) {
        char bytes[4096];
        const ssize_t got = recv(m_socket.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (got == 0) return false;
        m_out.append(bytes, static_cast<std::size_t>(got));
        std::size_t end = m_out.find("\r\n\r\n");
        if (end == std::string::npos) end = m_out.find("\n\n");
        if (end == std::string::npos) return m_out.size() <= kLongestRequestHead;
        Answer(ParseRequestHead(m_out), server);
        return true;
    }

    void Answer(const std::optional<RequestHead>& request, FileServer& server) {
        m_answering = true;
        if (!request) {
            m_out = ResponseHead(400);
            return;
        }
        const bool head = request->method == "HEAD";
        if (!head && request->method != "GET") {
            m_out = ResponseHead(405);
            return;
        }
        std::optional<OfferedFile> offered = server.Take(request->target);
        if (!offered) {
            m_out = ResponseHead(404);
            return;
        }
        const std::optional<BytesSent> sent = RangeAsked(request->range, offered->size);
        if (!sent) {
            m_out = ResponseHead(416, {}, {}, offered->size);
            return;
        }
        m_out = ResponseHead(sent->partial ? 206 : 200, offered->mimeType, *sent, offered->size);
        if (head) return;
        m_file = std::move(offered->file);
        m_next = sent->first;
        m_left = sent->length;
    }

    bool Write(Clock::time_point now) {
        for (;;) {
            if (m_outAt == m_out.size() && m_left > 0 && !ReadPiece()) return false;
            if (m_outAt == m_out.size()) {
                // All written: the end of the answer, then of the connection.
                shutdown(m_socket.Get(), SHUT_WR);
                return false;
            }
            const ssize_t sent = send(m_socket.Get(), m_out.data() + m_outAt, m_out.size() - m_outAt,
                                      MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            m_outAt += static_cast<std::size_t>(sent);
            m_quietUntil = now + kQuietBody;
        }
    }

    // The file's next piece in place of what has been written; false when the file has less than it had.
    bool ReadPiece() {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(m_left, kPiece));
        m_out.resize(length);
        const ssize_t got = pread(m_file.Get(), m_out.data(), length, static_cast<off_t>(m_next));
        if (got <= 0) return false;
        m_out.resize(static_cast<std::size_t>(got));
        m_outAt = 0;
        m_next += static_cast<std::uint64_t>(got);
        m_left -= static_cast<std::uint64_t>(got);
        return true;
    }

    platform::UniqueFd m_socket;
    Clock::time_point m_quietUntil;
    bool m_answering = false;
    std::string m_out;  // the request head as it is read; then what is being written
    std::size_t m_outAt = 0;
    platform::UniqueFd m_file;
    std::uint64_t m_next = 0;  // the offset of the file's next piece
    std::uint64_t m_left = 0;  // its bytes still to be read
};

FileServer::FileServer() {
    m_listener = platform::UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_listener) Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("bind");
    if (listen(m_listener.Get(), static_cast<int>(kMostConnections)) != 0) Fail("listen");
    socklen_t length = sizeof address;
    if (getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("getsockname");
    // A loopback interface that is down (a network namespace of its own) gives a port but carries nothing.
    const platform::UniqueFd probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe || connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("connect");
    m_host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    m_wake = platform::UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_wake) Fail("eventfd");
    m_thread = std::thread([this] { Run(); });
}

FileServer::~FileServer() {
    const std::uint64_t one = 1;
    while (write(m_wake.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_thread.join();
}

std::optional<std::string> FileServer::Offer(OfferedFile file) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_offers.size() >= kMostOffers) DropLapsedOffers(now);
    if (m_offers.size() >= kMostOffers) return std::nullopt;
    std::string target = NewTarget();
    m_offers.insert_or_assign(target, Waiting{std::move(file), now + kOfferLife});
    return "http://" + m_host + target;
}

std::string FileServer::ShellSwitch() const {
    return "--ip-address-space-overrides=" + m_host + "=public";
}

std::optional<OfferedFile> FileServer::Take(const std::string& target) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_offers.find(target);
    if (found == m_offers.end() || Clock::now() >= found->second.lapses) return std::nullopt;
    OfferedFile file = std::move(found->second.file);
    m_offers.erase(found);
    return file;
}

void FileServer::DropLapsedOffers(Clock::time_point now) {
    std::erase_if(m_offers, [now](const auto& offer) { return now >= offer.second.lapses; });
}

void FileServer::Run() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> polled;
    for (;;) {
        polled.assign({{m_wake.Get(), POLLIN, 0}, {m_listener.Get(), POLLIN, 0}});
        for (const auto& connection : connections)
            polled.push_back({connection->Socket(), connection->Events(), 0});
        if (poll(polled.data(), polled.size(), kLongestSleepMs) < 0 && errno != EINTR) return;
        if (polled[0].revents != 0) return;
        const auto now = Clock::now();
        // From the last, so that the places of those before stay as polled.
        for (std::size_t k = connections.size(); k-- > 0;) {
            const short events = polled[k + 2].revents;
            const bool keep = (events & (POLLERR | POLLNVAL)) == 0 &&
                              (events != 0 ? connections[k]->Step(*this, now) : !connections[k]->Lapsed(now));
            if (!keep) connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(k));
        }
        if ((polled[1].revents & POLLIN) != 0) {
            for (;;) {
                platform::UniqueFd socket(
                    accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!socket) break;
                // Beyond the bound a connection is closed at once: the page sees a failed load.
                if (connections.size() < kMostConnections)
                    connections.push_back(std::make_unique<Connection>(std::move(socket), now));
            }
        }
        std::lock_guard<std::mutex> hold(m_lock);
        DropLapsedOffers(now);
    }
}

}  // namespace engine::chromium
