/*
 * Builds the record of how an action ended and carries it three ways: to a JSON object, back from
 * one, and to a line for a person. One table of names serves both directions, so a status that is
 * written can be read again. MakeAnswer supplies the code that goes with a status, and
 * AnswerFromJson starts from it before laying the object's own code, message and result over it.
 * Texts are bounded when an answer is made or read, not when it is written.
 */
#include "common/action_answer.h"

#include <array>
#include <utility>

#include "common/bounded_json.h"

namespace frame {

namespace {

constexpr std::array<std::pair<AnswerStatus, std::string_view>, 4> kStatuses{{
    {AnswerStatus::Done, "done"},
    {AnswerStatus::Failed, "failed"},
    {AnswerStatus::Refused, "refused"},
    {AnswerStatus::Lost, "lost"},
}};

int CodeOf(AnswerStatus status) {
    switch (status) {
        case AnswerStatus::Done:
            return kDoneCode;
        case AnswerStatus::Failed:
            return kFailedCode;
        case AnswerStatus::Refused:
            return kRefusedCode;
        case AnswerStatus::Lost:
            return kLostCode;
    }
    // Reached only by a value outside the enum, which is then coded as a failure.
    return kFailedCode;
}

// Cut at a character's start, so that the text stays UTF-8.
std::string Bounded(std::string text) {
    if (text.size() <= kMaxAnswerText) return text;
    // The text is longer than the bound here, so text[end] is a valid index. With a three-byte
    // character starting at byte 65535, byte 65536 is a continuation byte, so end steps back to
    // 65535 and the whole character goes.
    std::size_t end = kMaxAnswerText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string_view AnswerStatusName(AnswerStatus status) {
    for (const auto& [each, name] : kStatuses)
        if (each == status) return name;
    // This name is not in the table, so AnswerFromJson refuses an object that carries it.
    return "?";
}

ActionAnswer MakeAnswer(std::uint64_t id, std::string_view action, AnswerStatus status,
                        std::string statusMessage) {
    return {id, std::string(action), status, CodeOf(status), Bounded(std::move(statusMessage)), {}};
}

nlohmann::json AnswerJson(const ActionAnswer& answer) {
    nlohmann::json object{{"id", answer.id},
                          {"action", answer.action},
                          {"status", AnswerStatusName(answer.status)},
                          {"statusCode", answer.statusCode},
                          {"statusMessage", answer.statusMessage},
                          {"result", nullptr}};
    if (!answer.result.empty()) {
        // A result that does not parse, or nests too deep, leaves the null in place, so the object
        // can still be sent.
        nlohmann::json result = ParseBoundedJson(answer.result);
        if (!result.is_discarded()) object["result"] = std::move(result);
    }
    return object;
}

std::optional<ActionAnswer> AnswerFromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto field = [&](const char* name) {
        const auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    };
    const nlohmann::json* id = field("id");
    const nlohmann::json* action = field("action");
    const nlohmann::json* status = field("status");
    // Positive whole numbers only (one made in code rather than parsed is signed).
    if (id == nullptr || !id->is_number_integer() ||
        (!id->is_number_unsigned() && id->get<std::int64_t>() <= 0) || id->get<std::uint64_t>() == 0)
        return std::nullopt;
    if (action == nullptr || !action->is_string() || status == nullptr || !status->is_string())
        return std::nullopt;
    // Stays empty for a name outside the table, and the whole object is then refused rather than
    // given a default status.
    std::optional<AnswerStatus> known;
    for (const auto& [each, name] : kStatuses)
        if (name == status->get_ref<const std::string&>()) known = each;
    if (!known) return std::nullopt;

    ActionAnswer answer = MakeAnswer(id->get<std::uint64_t>(), Bounded(action->get<std::string>()), *known);
    // A code outside 0 to 999 leaves the status's own code standing. An unsigned value too large
    // for int64 turns negative in the conversion (2^64 - 1 becomes -1) and fails the first bound.
    if (const nlohmann::json* code = field("statusCode"); code != nullptr && code->is_number_integer() &&
                                                          code->get<std::int64_t>() >= 0 &&
                                                          code->get<std::int64_t>() <= 999)
        answer.statusCode = code->get<int>();
    if (const nlohmann::json* message = field("statusMessage"); message != nullptr && message->is_string())
        answer.statusMessage = Bounded(message->get<std::string>());
    if (const nlohmann::json* result = field("result"); result != nullptr && !result->is_null()) {
        // With the replace handler, bytes that are not UTF-8 are substituted; the default handler
        // would throw.
        std::string text = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The result is dropped whole, since JSON cut short would no longer parse. A message that
        // came with it is kept, and the note is then left out.
        if (text.size() <= kMaxAnswerText) {
            answer.result = std::move(text);
        } else if (answer.statusMessage.empty()) {
            answer.statusMessage = "its result was longer than 64 KiB and is left out";
        }
    }
    return answer;
}

std::string AnswerLine(const ActionAnswer& answer) {
    std::string line = "action ";
    if (answer.id == 0) {
        line += answer.action;
    } else {
        line += std::to_string(answer.id);
        line += " (";
        line += answer.action;
        line += ')';
    }
    line += ' ';
    line += AnswerStatusName(answer.status);
    // A done answer ends here, even when it carries a message.
    if (answer.status == AnswerStatus::Done) return line;
    line += ": status ";
    line += std::to_string(answer.statusCode);
    if (!answer.statusMessage.empty()) {
        line += " (";
        line += answer.statusMessage;
        line += ')';
    }
    return line;
}

}  // namespace frame
