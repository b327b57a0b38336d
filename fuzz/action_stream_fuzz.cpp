// The bytes of an action stream, as a renderer or an element reads them: cut into messages, each read as
// an action message, an answer and an operator's line. Whatever comes, nothing may crash, and what is
// read must hold to the checks: an action read from a message or a line passes ActionProblem and comes
// back the same through its own message form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "common/action_answer.h"
#include "common/bounded_json.h"
#include "common/message_framer.h"
#include "common/page_action.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

void ReadAction(const std::variant<frame::PageAction, std::string>& read) {
    const frame::PageAction* action = std::get_if<frame::PageAction>(&read);
    if (action == nullptr) return;
    Check(frame::ActionProblem(*action).empty());
    const auto again = frame::ActionFromMessage(frame::ActionMessage(*action));
    Check(std::holds_alternative<frame::PageAction>(again) && std::get<frame::PageAction>(again) == *action);
    const auto line = frame::ParseActionLine(frame::ActionLine(*action));
    Check(std::holds_alternative<frame::PageAction>(line) && std::get<frame::PageAction>(line) == *action);
}

void Take(const std::string& message) {
    const nlohmann::json object = frame::ParseBoundedJson(message);
    if (object.is_discarded()) return;
    ReadAction(frame::ActionFromMessage(object));
    if (const auto answer = frame::AnswerFromJson(object)) {
        Check(answer->id != 0 && answer->statusMessage.size() <= frame::kMaxAnswerText);
        (void)frame::AnswerJson(*answer).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        (void)frame::AnswerLine(*answer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // In two pieces, as a socket may hand them over.
    frame::MessageFramer framer([](std::string message) { Take(message); });
    const std::size_t half = size / 2;
    if (framer.Feed(bytes.substr(0, half))) framer.Feed(bytes.substr(half));
    framer.Finish();
    // The same bytes as one message and as one line.
    Take(std::string(bytes));
    ReadAction(frame::ParseActionLine(bytes));
    return 0;
}
