/*
 * Turns the renderer's settings into one command line and back into separate values. QuoteArgument
 * and SplitCommandLine are a pair: what the first wraps, the second must give back byte for byte,
 * so a change to the escaping in one needs the matching change in the other.
 * TaskFitsRendererCommandLine runs a task through both to measure it as it will arrive.
 * SwitchValue reads one switch out of the split vector, and ParseAtoi turns a text into a number.
 */
#include "common/renderer_command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

namespace frame {

std::string QuoteArgument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes directly before a quote are doubled, and the quote itself is escaped.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote are doubled too.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

bool IsRendererEngine(std::string_view name) {
    return name.empty() || std::find(std::begin(kRendererEngines), std::end(kRendererEngines), name) !=
                               std::end(kRendererEngines);
}

// Only the task is quoted; the region name and the engine go in bare, so they must hold no blank
// or quote.
std::string BuildRendererCommandLine(std::string_view regionName, std::int32_t regionSize,
                                     std::string_view task, std::optional<double> framesPerSecond,
                                     std::string_view engine) {
    std::string line;
    line.reserve(128 + regionName.size() + task.size() * 2);
    line += kRendererProgram;
    line += " --autoplay-policy=no-user-gesture-required --regionname=";
    line += regionName;
    line += " --fifo-size=";
    line += std::to_string(regionSize);
    line += " --url=";
    line += QuoteArgument(task);
    if (framesPerSecond) {
        char rate[32];
        // The text does not depend on the locale: 29.97 gives "29.97" and 25 gives "25", well
        // within the 32 characters.
        const auto [end, error] = std::to_chars(rate, rate + sizeof rate, *framesPerSecond);
        line += " --";
        line += kFrameRateSwitch;
        line += '=';
        line.append(rate, error == std::errc() ? end : rate);
    }
    if (!engine.empty()) {
        line += " --";
        line += kEngineSwitch;
        line += '=';
        line += engine;
    }
    return line;
}

bool TaskFitsRendererCommandLine(std::string_view task) {
    // Measured on the arguments themselves, as the start splits them: quoting adds to the line, not to
    // the argument. The longest task that can fit decides quickly for most.
    if (task.size() > kLongestTaskBytes) return false;
    const std::string line =
        BuildRendererCommandLine("{00000000-0000-0000-0000-000000000000}", 0x7FFFFFFF, task, 1000.0 / 3);
    // The extra one is the closing NUL. A task of 131065 bytes makes 6 + 131065 + 1 = 131072,
    // which just fits.
    for (const std::string& argument : SplitCommandLine(line))
        if (argument.size() + 1 > kLongestArgument) return false;
    return true;
}

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();

    // The program name: quoted without escapes, or up to the first blank.
    std::string program;
    if (i < n && line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') program.push_back(line[i++]);
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(line[i])) program.push_back(line[i++]);
    }
    // Pushed even when empty, so the vector has at least one element and SwitchValue can start at
    // index 1.
    arguments.push_back(std::move(program));

    while (true) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::string argument;
        bool inQuotes = false;
        while (i < n && (inQuotes || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < n && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash and leave the quote.
                if (i < n && line[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                    // An even count leaves the quote for the next round, where it toggles quoting.
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (line[i] == '"') {
                ++i;
                if (inQuotes && i < n && line[i] == '"') {
                    // A doubled quote inside quotes stands for one literal quote.
                    argument.push_back('"');
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
            } else {
                argument.push_back(line[i++]);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string SwitchValue(const std::vector<std::string>& arguments, std::string_view name) {
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        std::string_view argument = arguments[k];
        if (argument == "--") break;  // everything after it is a plain argument
        if (argument.size() < 2 || argument.substr(0, 2) != "--") continue;
        argument.remove_prefix(2);
        if (argument.substr(0, name.size()) != name) continue;
        argument.remove_prefix(name.size());
        if (argument.empty()) return {};
        // Any other character means a longer name: asked for "fifo", the search passes over
        // "--fifo-size=8" and goes on.
        if (argument.front() == '=') return std::string(argument.substr(1));
    }
    return {};
}

std::int32_t ParseAtoi(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    // One above the largest 32-bit value, which is the magnitude of the smallest: -2147483648
    // comes out exact, while 2147483648 becomes 2147483647.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at each digit keeps the next multiplication by ten within 64 bits, however many
        // digits follow.
        if (value > kLimit) value = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > kLimit - 1 ? kLimit - 1 : value);
}

}  // namespace frame
