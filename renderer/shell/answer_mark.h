#pragma once

// The console line in which a script of ours tells the outcome of the one job it was made for (see
// page_scripts.js): the answer mark, the script's secret, a colon and one JSON object
//   {"status": "done"|"failed", "statusCode": N, "statusMessage": TEXT, "result": VALUE, "resultLeftOut":
//   true}
// The secret is made afresh for each script and known only to the renderer and that script, so a line a
// page prints itself is an answer only where the page was handed the secret, for its own action.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/action_answer.h"

namespace renderer {

inline constexpr std::string_view kAnswerMark = "vitrel:answer:";
// 128 bits, as hexadecimal digits.
inline constexpr std::size_t kSecretDigits = 32;
// The most of a mark's object that is read: a longer one is taken for a failure.
inline constexpr std::size_t kMaxMarkBody = std::size_t{80} << 10;

// A fresh secret from the system's random source.
std::string NewSecret();

// The key with which the renderer's scripts write their answers past the page's console budget (see
// renderer/engine/console_budget.h): made once for the process and put into no document, so that a page
// cannot know it. A page that had it could write unbudgeted, but still answer nothing without a secret.
const std::string& AnswerPassKey();

struct Mark {
    std::string_view secret;
    std::string_view body;  // the JSON object
};

// The mark a console message is, or none when it has not the form `mark`, a secret, a colon and a body.
std::optional<Mark> ReadMark(std::string_view message, std::string_view mark = kAnswerMark);

// The answer a mark's object gives action `id` of `verb`: done only when it says so and its status code
// (the page's, when it gave one from 0 to 999) is 2xx; every text bounded as frame::AnswerFromJson bounds
// it.
frame::ActionAnswer AnswerOfMark(std::uint64_t id, std::string_view verb, std::string_view body);

}  // namespace renderer
