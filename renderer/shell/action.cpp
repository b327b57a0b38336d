#include "renderer/shell/action.h"

#include <nlohmann/json.hpp>

#include "common/bounded_json.h"

namespace renderer {

namespace {

constexpr std::string_view kBegin = "begin";
constexpr std::string_view kDispose = "dispose";
// A verb is told back as the message gave it, within this many bytes.
constexpr std::size_t kLongestVerb = 64;

// A whole number above 0 in `field`: its value, 0 when the field is absent, none when it holds anything
// else.
std::optional<std::uint64_t> Id(const nlohmann::json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end()) return 0;
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() == 0) return std::nullopt;
    return found->get<std::uint64_t>();
}

std::string VerbOf(const nlohmann::json& object) {
    const auto found = object.find("action");
    if (found == object.end() || !found->is_string()) return {};
    std::string verb = found->get<std::string>();
    if (verb.size() <= kLongestVerb) return verb;
    // Cut at a character's start, so that it stays UTF-8.
    std::size_t end = kLongestVerb;
    while (end > 0 && (static_cast<unsigned char>(verb[end]) & 0xC0) == 0x80) --end;
    verb.resize(end);
    return verb;
}

}  // namespace

std::variant<Action, Refusal> ParseAction(std::string_view json) {
    // Invalid UTF-8 and lone surrogates are refused by the parser, so every text is valid UTF-8.
    const nlohmann::json object = frame::ParseBoundedJson(json);
    if (object.is_discarded()) {
        std::string problem = "the message ";
        problem += frame::BoundedJsonProblem(json);
        return Refusal{0, {}, problem};
    }
    if (!object.is_object()) return Refusal{0, {}, "the message is not a JSON object"};
    const std::string verb = VerbOf(object);

    Action action;
    if (verb == kBegin) {
        action.kind = Action::Kind::Begin;
        action.load = Id(object, "load").value_or(0);
        action.history = frame::TitleHistory::FromBegin(object);
        return action;
    }
    if (verb == kDispose) {
        action.kind = Action::Kind::Dispose;
        return action;
    }

    const std::optional<std::uint64_t> id = Id(object, frame::kActionIdField);
    if (!id) {
        std::string problem = "the message's \"";
        problem += frame::kActionIdField;
        problem += "\" is not a whole number above 0";
        return Refusal{0, verb, problem};
    }
    std::variant<frame::PageAction, std::string> page = frame::ActionFromMessage(object);
    if (auto* problem = std::get_if<std::string>(&page)) return Refusal{*id, verb, std::move(*problem)};
    action.page = std::move(std::get<frame::PageAction>(page));
    action.id = *id;
    if (const auto at = object.find(frame::kActionTimeField); at != object.end()) {
        if (!at->is_number_integer() || at->get<std::int64_t>() < 0)
            return Refusal{*id, verb,
                           std::string("the message's \"") + frame::kActionTimeField +
                               "\" is not a page time in whole microseconds"};
        action.atUs = at->get<std::int64_t>();
    }
    return action;
}

}  // namespace renderer
