#pragma once

// How many lines of one kind may go out: at most a few a second, so that a page that writes on its console
// without end costs a line now and then rather than one per message. What is held back is counted, and
// the next line that goes out says how many were.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The page's console lines that reach standard error (with VITREL_VERBOSE) at most, a second.
inline constexpr std::size_t kConsoleLinesPerSecond = 10;
// The messages a second of page time that one document's console hands the engine at most: enough for
// DevTools and for the lines above, and a page that writes thousands costs none of its pictures.
inline constexpr std::size_t kPageConsoleMessagesPerSecond = 100;

class LineBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LineBudget(std::size_t linesPerSecond, Clock clock = std::chrono::steady_clock::now)
        : m_linesPerSecond(linesPerSecond), m_clock(std::move(clock)) {}

    // Whether a line may go out now. When it may, `heldBack` is how many were held back since the last
    // that went out (0 for none).
    bool Spend(std::size_t& heldBack);
    // `count` lines held back before they reached this budget, told with the next line that goes out.
    void HoldBack(std::size_t count) { m_heldBack += count; }

private:
    std::size_t m_linesPerSecond;
    Clock m_clock;
    std::chrono::steady_clock::time_point m_secondStart{};
    std::size_t m_spent = 0;
    std::size_t m_heldBack = 0;
};

// `prefix` + "(N more `what` were left out)", without a line end: the line that comes before the next one
// let through after some were held back.
std::string LeftOutLine(std::string_view prefix, std::size_t heldBack, std::string_view what);

}  // namespace engine
