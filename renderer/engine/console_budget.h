#pragma once

// The page's console held to a number of messages a second in each of its documents, in the page itself
// (console_budget.js), before a message costs the page process, the shell and the renderer their work.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The function on the page's window through which the renderer's own scripts write a console line past the
// budget: (key, line).
inline constexpr std::string_view kConsolePassName = "__vitrelAnswer";

// The script to run in every new document: a line given to the pass function with `passKey` always goes
// out, every other line the page writes is held to the budget (an empty key lets none past). With
// `tellPlaces`, each message let through comes after one that names the page's place that wrote it.
std::string ConsoleBudgetScript(std::string_view passKey, bool tellPlaces = false);

// Where in the page a console message was written: its script's address and line.
struct ConsolePlace {
    std::string source;
    int line = 0;
};

// The place the next message was written at, when `message` is the script's line that names it.
std::optional<ConsolePlace> PlaceOfNext(std::string_view message);

// How many messages the page's console held back, when `message` is the script's line that says so.
std::optional<std::size_t> HeldBackCount(std::string_view message);

}  // namespace engine
