// The Chromium binding's file server, spoken to over the loopback interface as the shell's network
// service speaks to it: what a request's head and its range ask, each offer served once and whole or by
// its range, the bound on waiting offers, and an end that waits for no connection.

#include "renderer/engine/chromium/file_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "renderer/engine/chromium/http_exchange.h"

namespace {

using engine::chromium::BytesSent;
using engine::chromium::FileServer;
using engine::chromium::OfferedFile;

// RangeAsked has three outcomes: nothing when no byte can be sent, a partial answer, or the whole
// file for a range it does not take. The partial flag is separate from the length: "bytes=0-"
// covers all 5000 bytes and is still partial.
TEST(HttpExchange, ARangeIsOneRangeOfBytesClippedToTheFileAndAnythingElseTheWholeFile) {
    // The last offset is 4999. So "Bytes=4990-99999" is clipped to 4999 - 4990 + 1 = 10 bytes,
    // "bytes=-100" starts at 5000 - 100 = 4900, and "bytes=5000-" has nothing to send.
    // 18446744073709551616 is 2^64, one more than 64 bits hold, and must count as malformed, not
    // wrap round to 0.
    constexpr std::uint64_t kSize = 5000;
    const struct {
        const char* range;
        std::optional<BytesSent> sent;  // nothing: 416
    } cases[] = {
        {"", BytesSent{0, kSize, false}},
        {"bytes=0-", BytesSent{0, kSize, true}},
        {"bytes=1000-1099", BytesSent{1000, 100, true}},
        {"Bytes=4990-99999", BytesSent{4990, 10, true}},
        {"bytes=-100", BytesSent{4900, 100, true}},
        {"bytes=-99999", BytesSent{0, kSize, true}},
        {"bytes=4999-4999", BytesSent{4999, 1, true}},
        {"bytes=5000-", std::nullopt},
        {"bytes=-0", std::nullopt},
        {"bytes=5-3", BytesSent{0, kSize, false}},
        {"bytes=0-1,5-6", BytesSent{0, kSize, false}},
        {"items=0-1", BytesSent{0, kSize, false}},
        {"bytes=x-", BytesSent{0, kSize, false}},
        {"bytes=+1-2", BytesSent{0, kSize, false}},
        {"bytes=18446744073709551616-", BytesSent{0, kSize, false}},
    };
    for (const auto& c : cases) {
        const std::optional<BytesSent> sent = engine::chromium::RangeAsked(c.range, kSize);
        // This has to stop the test on a mismatch, because the lines below dereference both
        // optionals after looking at one.
        ASSERT_EQ(sent.has_value(), c.sent.has_value()) << c.range;
        if (!sent) continue;
        EXPECT_EQ(sent->first, c.sent->first) << c.range;
        EXPECT_EQ(sent->length, c.sent->length) << c.range;
        EXPECT_EQ(sent->partial, c.sent->partial) << c.range;
    }
    // An empty file has no first byte, so even a range from 0 cannot be met.
    EXPECT_FALSE(engine::chromium::RangeAsked("bytes=0-", 0));
}

TEST(HttpExchange, ARequestHeadGivesItsMethodTargetAndRangeOrNothing) {
    // The field name is in lower case and its value has spaces on both sides: names match in any
    // case, and values are trimmed.
    const auto head = engine::chromium::ParseRequestHead(
        "GET /abc HTTP/1.1\r\nHost: 127.0.0.1\r\nrange:  bytes=1-2 \r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/abc");
    EXPECT_EQ(head->range, "bytes=1-2");
    // Bare line feeds and HTTP/1.0 are accepted. A missing range reads as "", which RangeAsked
    // takes as the whole file.
    EXPECT_EQ(engine::chromium::ParseRequestHead("HEAD / HTTP/1.0\n\n")->range, "");
    // In turn: no request line, an unsupported version, a space within the target, a field without
    // a colon, and an empty target.
    for (const char* bad : {"hello\r\n\r\n", "GET / HTTP/2\r\n\r\n", "GET /a b HTTP/1.1\r\n\r\n",
                            "GET / HTTP/1.1\r\nno colon\r\n\r\n", "GET  HTTP/1.1\r\n\r\n"})
        EXPECT_FALSE(engine::chromium::ParseRequestHead(bad)) << bad;
}

// A file of `size` bytes whose every byte tells its offset.
class ServedFiles : public ::testing::Test {
protected:
    // 3145745 bytes: many times the 64 KiB that Exchange reads at once, and no multiple of it, so
    // a body comes in several pieces with an uneven last one.
    static constexpr std::uint64_t kSize = (std::uint64_t{3} << 20) + 17;

    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing a file.
        m_path = std::filesystem::temp_directory_path() / ("file-server-test-" + std::to_string(getpid()));
        std::string bytes(kSize, '\0');
        // 251 is prime, so the values repeat only every 251 bytes. A body shifted by a block of
        // 65536 bytes would show, as that is no multiple of 251.
        for (std::uint64_t k = 0; k < kSize; ++k) bytes[k] = static_cast<char>(k * 7 % 251);
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before a test opens the file.
        std::ofstream(m_path, std::ios::binary) << bytes;
        m_bytes = std::move(bytes);
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    // Each call opens the file anew, so two offers share neither a descriptor nor a read position.
    OfferedFile File() const {
        return {platform::UniqueFd(open(m_path.c_str(), O_RDONLY | O_CLOEXEC)), kSize, "video/webm"};
    }

    std::filesystem::path m_path;
    std::string m_bytes;
};

// A connection to the server of `address` ("http://127.0.0.1:PORT/TARGET"), with a receive buffer of
// `receiveBuffer` bytes when it is given.
platform::UniqueFd Connect(const std::string& address, int receiveBuffer = 0) {
    // The last colon is the one before the port, and stoi stops at the slash: "40000/ab" gives
    // 40000.
    const std::size_t colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The buffer is set before connecting, so that the small window holds from the handshake on.
    if (receiveBuffer > 0) {
        EXPECT_EQ(setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
    }
    EXPECT_EQ(connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    return socket;
}

// What the server answers `request` on a connection of its own, to its end.
std::string Exchange(const std::string& address, const std::string& request) {
    // The answer ends when the server closes the connection, so a connection left open costs the
    // ten seconds of the poll below. That limit applies to each wait, not to the whole answer.
    platform::UniqueFd socket = Connect(address);
    EXPECT_EQ(send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string answer;
    char bytes[65536];
    for (pollfd readable{socket.Get(), POLLIN, 0}; poll(&readable, 1, 10000) > 0;) {
        const ssize_t got = recv(socket.Get(), bytes, sizeof bytes, 0);
        if (got <= 0) break;
        answer.append(bytes, static_cast<std::size_t>(got));
    }
    return answer;
}

std::string Target(const std::string& address) {
    return address.substr(address.find('/', std::string("http://").size()));
}

// Each line in `fields` must bring its own line end, because the blank line that closes the head
// follows directly.
std::string Get(const std::string& address, const std::string& fields = {}) {
    return Exchange(address, "GET " + Target(address) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n");
}

std::string Body(const std::string& answer) {
    // The first blank line ends the head, even if the body holds the same four bytes. An answer
    // without one gives "", just like an empty body, so the status line has to be checked as well.
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST_F(ServedFiles, AnOfferIsServedOnceWholeOrByItsRangeAndNoneIsGuessed) {
    FileServer server;
    const std::optional<std::string> whole = server.Offer(File());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->starts_with("http://127.0.0.1:")) << *whole;
    EXPECT_EQ(Target(*whole).size(), 1u + 32u) << "128 bits in hexadecimal";
    std::string answer = Get(*whole);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Type: video/webm\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(kSize) + "\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not two bodies of 3 MiB.
    EXPECT_TRUE(Body(answer) == m_bytes) << Body(answer).size() << " bytes";
    // Once only.
    EXPECT_TRUE(Get(*whole).starts_with("HTTP/1.1 404 ")) << "served again";

    const std::optional<std::string> part = server.Offer(File());
    ASSERT_TRUE(part);
    EXPECT_NE(Target(*part), Target(*whole));
    // Not GET or HEAD: refused, and the offer stays for its request.
    EXPECT_TRUE(Exchange(*part, "POST " + Target(*part) + " HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 405 "));
    // Both ends are included, which makes 20 bytes, and they lie on either side of 1 MiB
    // (1048576).
    answer = Get(*part, "Range: bytes=1048570-1048589\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 206 Partial Content\r\n")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Range: bytes 1048570-1048589/" + std::to_string(kSize) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(Body(answer), m_bytes.substr(1048570, 20));

    const std::optional<std::string> past = server.Offer(File());
    ASSERT_TRUE(past);
    answer = Get(*past, "Range: bytes=" + std::to_string(kSize) + "-\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 416 ")) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Content-Range: bytes */" + std::to_string(kSize) + "\r\n"), std::string::npos);
    EXPECT_EQ(Body(answer), "");

    const std::optional<std::string> head = server.Offer(File());
    ASSERT_TRUE(head);
    answer = Exchange(*head, "HEAD " + Target(*head) + " HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(Body(answer), "");

    // Nothing is served that was not offered, and a head that is no request is told so.
    EXPECT_TRUE(Get(whole->substr(0, whole->size() - 1) + "0").starts_with("HTTP/1.1 404 "));
    EXPECT_TRUE(Exchange(*whole, "hello\r\n\r\n").starts_with("HTTP/1.1 400 "));
}

TEST_F(ServedFiles, AtMostSoManyOffersWaitAndTheServerEndsWhateverItsConnectionsDo) {
    // Held by pointer so that the server can be ended while the connections below are still open.
    auto server = std::make_unique<FileServer>();
    std::vector<std::string> offered;
    for (std::size_t k = 0; k < FileServer::kMostOffers; ++k) {
        const std::optional<std::string> address = server->Offer(File());
        ASSERT_TRUE(address) << k;
        offered.push_back(*address);
    }
    // A full server refuses the new offer and does not push out a waiting one.
    EXPECT_FALSE(server->Offer(File()));
    // One taken makes room for one.
    EXPECT_TRUE(Get(offered[0], "Range: bytes=0-0\r\n").starts_with("HTTP/1.1 206 "));
    EXPECT_TRUE(server->Offer(File()));
    // A connection that never asks, and one whose reader stopped after the first bytes of a large body.
    const platform::UniqueFd silent = Connect(offered[1]);
    // With a 4096-byte buffer and a reader that stops after 16 bytes at most, the answer soon has
    // nowhere to go.
    const platform::UniqueFd stalled = Connect(offered[2], 4096);
    const std::string request = "GET " + Target(offered[2]) + " HTTP/1.1\r\n\r\n";
    ASSERT_EQ(send(stalled.Get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char first[16];
    // Waiting for the first bytes makes sure the server is already answering this connection when
    // it is ended.
    ASSERT_GT(recv(stalled.Get(), first, sizeof first, 0), 0);
    // Were the end to wait for either client, the test would hang here, as neither sends or reads
    // any more.
    server.reset();
    // Closed by the server's end.
    pollfd readable{silent.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    // 0 is an orderly close; an error would give -1.
    EXPECT_EQ(recv(silent.Get(), first, sizeof first, 0), 0);
}

}  // namespace
