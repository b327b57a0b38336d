/*
 * Builds the script that holds a page's console to its budget, and reads back the lines that
 * script writes about itself. The two marks tie the halves together: ConsoleBudgetScript passes
 * them to the script as arguments, and HeldBackCount and PlaceOfNext recognise lines by the same
 * constants.
 */
#include "renderer/engine/console_budget.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "renderer/engine/line_budget.h"

namespace engine {

namespace {

// The build writes console_budget.js as character literals (embed_text.cmake): one function expression.
constexpr char kSource[] = {
#include "console_budget.js.inc"
};

constexpr std::string_view kHeldBackMark = "vitrel:console-held-back:";
constexpr std::string_view kPlaceMark = "vitrel:console-at:";

}  // namespace

// The text is a call of the form (function)(pass name, key, held-back mark, budget, place mark);
// the order here must match the function's parameters.
std::string ConsoleBudgetScript(std::string_view passKey, bool tellPlaces) {
    std::string script = "(";
    script.append(kSource, sizeof kSource);
    script += ")(";
    // JSON strings are JavaScript strings.
    script += nlohmann::json(std::string(kConsolePassName)).dump();
    script += ", ";
    script += nlohmann::json(std::string(passKey)).dump();
    script += ", ";
    script += nlohmann::json(std::string(kHeldBackMark)).dump();
    script += ", ";
    script += std::to_string(kPageConsoleMessagesPerSecond);
    script += ", ";
    script += nlohmann::json(std::string(tellPlaces ? kPlaceMark : std::string_view())).dump();
    script += ");";
    return script;
}

std::optional<std::size_t> HeldBackCount(std::string_view message) {
    if (!message.starts_with(kHeldBackMark)) return std::nullopt;
    message.remove_prefix(kHeldBackMark.size());
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(message.data(), message.data() + message.size(), count);
    // The rest must be a number to its end: "12" after the mark gives 12, while "12x" or nothing
    // gives no count.
    if (error != std::errc() || end != message.data() + message.size()) return std::nullopt;
    return count;
}

std::optional<ConsolePlace> PlaceOfNext(std::string_view message) {
    if (!message.starts_with(kPlaceMark)) return std::nullopt;
    message.remove_prefix(kPlaceMark.size());
    const std::size_t colon = message.rfind(':');
    ConsolePlace place;
    if (colon == std::string_view::npos) return place;
    const std::string_view line = message.substr(colon + 1);
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), place.line);
    if (error != std::errc() || end != line.data() + line.size()) return ConsolePlace{};
    place.source = std::string(message.substr(0, colon));
    return place;
}

}  // namespace engine
