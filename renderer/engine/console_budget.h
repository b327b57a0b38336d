#pragma once

// The page's console held to a number of messages a second in each of its documents, in the page itself
// (console_budget.js), before a message costs the page process, the shell and the renderer their work.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The script to run in every new document: lines that start with `answerMark` always pass.
std::string ConsoleBudgetScript(std::string_view answerMark);

// How many messages the page's console held back, when `message` is the script's line that says so.
std::optional<std::size_t> HeldBackCount(std::string_view message);

}  // namespace engine
