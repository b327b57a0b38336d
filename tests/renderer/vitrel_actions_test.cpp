// The real renderer carrying out actions that arrive on its standard input, as the element sends them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Region;

const std::string kTextHashPage = std::string(TEST_PAGES_DIR) + "/text_hash.html";

std::uint32_t Fnv1a(const std::string& bytes) {
    std::uint32_t hash = 0x811c9dc5u;
    for (unsigned char b : bytes) hash = (hash ^ b) * 0x01000193u;
    return hash;
}

// A JSON string: quotes, backslashes and control characters escaped, everything else as UTF-8 bytes.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The renderer's standard input, written as the element writes it.
class ActionPipe {
public:
    ActionPipe() {
        EXPECT_EQ(pipe2(m_ends, O_CLOEXEC), 0);
        // A renderer that went away shows as a failed write, not as the end of the test process.
        signal(SIGPIPE, SIG_IGN);
    }
    ~ActionPipe() {
        CloseReader();
        close(m_ends[1]);
    }
    int Reader() const { return m_ends[0]; }
    // The child has its own copy now.
    void CloseReader() {
        if (m_ends[0] >= 0) close(m_ends[0]);
        m_ends[0] = -1;
    }
    bool Send(const std::string& json) {
        const auto n = static_cast<std::uint32_t>(json.size());
        std::string message{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                            static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
        message += json;
        for (std::size_t at = 0; at < message.size();) {
            const ssize_t wrote = write(m_ends[1], message.data() + at, message.size() - at);
            if (wrote <= 0) return false;
            at += static_cast<std::size_t>(wrote);
        }
        return true;
    }

private:
    int m_ends[2] = {-1, -1};
};

// The four blocks' red channels, as the hash they paint.
std::uint32_t PaintedHash(const Region& region) {
    std::uint32_t hash = 0;
    for (int k = 0; k < 4; ++k) {
        const unsigned char* pixel = region.PixelBytes(10 * k + 5, 5);
        if (pixel[0] != 64 || pixel[1] != 64 || pixel[3] != 255) return 0;
        hash |= std::uint32_t{pixel[2]} << (8 * k);
    }
    return hash;
}

TEST(VitrelActions, TextsReachThePageExactlyAsGiven) {
    std::string big;
    while (big.size() < 1024 * 1024) big += "'\"\\</script>\n\xE2\x80\xA8\xF0\x9F\x98\x80 ${x} `";
    const std::string texts[] = {
        "it's \"quoted\" and back\\slashed",
        "</script><script>update('owned')</script>",
        "line\nbreak \xE2\x80\xA8 and \xE2\x80\xA9 \xF0\x9F\x98\x80 \xC3\xA9",
        "",
        big,
    };
    Region region({64, 16});
    testing_support::ErrorLog log;
    ActionPipe actions;
    ChildProcess vitrel(testing_support::VitrelArguments(region, kTextHashPage), log.Path(),
                        actions.Reader());
    ASSERT_TRUE(vitrel.Started());
    actions.CloseReader();
    // Sent at once: those that come before the page has loaded wait for it.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_TRUE(
            actions.Send(R"({"action":"update","text":)" + JsonString(text) + R"(,"skipAnimation":false})"));
        const std::uint32_t expected = Fnv1a(text);
        EXPECT_TRUE(region.WaitForPicture([&](const Region& r) { return PaintedHash(r) == expected; }, 30s));
    }
    // A function reached through a path, on its owner.
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"titles.lower.show","text":"via a path"})"));
    EXPECT_TRUE(
        region.WaitForPicture([](const Region& r) { return PaintedHash(r) == Fnv1a("via a path"); }, 30s));

    // Failures: one line each, and the next action goes on.
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"absent.function","text":"x"})"));
    ASSERT_TRUE(actions.Send(R"({"action":"call","name":"refuse","text":"not today"})"));
    ASSERT_TRUE(actions.Send(R"({"action":"dance"})"));
    ASSERT_TRUE(actions.Send(R"({"action":"update","text":"after the failures"})"));
    EXPECT_TRUE(region.WaitForPicture(
        [](const Region& r) { return PaintedHash(r) == Fnv1a("after the failures"); }, 30s));
    EXPECT_TRUE(log.WaitForLine("Vitrel: action call failed: not today", 10s));
    EXPECT_EQ(log.LinesWith("Vitrel: action call failed: absent.function is not a function").size(), 1u);
    EXPECT_EQ(log.LinesWith("dance").size(), 1u);
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

}  // namespace
