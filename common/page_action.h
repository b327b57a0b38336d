#pragma once

// The actions a host asks of a page while it is on air, in the one form every part of the system shares:
// the host's line ("play {"delta":1}"), the element's checks, the message the renderer reads and the
// history that brings a fresh document back. A verb is named here and nowhere else.
//
// The line form, as an operator writes it: "VERB [ARGUMENT]", the argument being the rest of the line
// after one space:
//   update JSON                 the data (any text for a plain page; a graphic parses it)
//   play [{"delta":1,"goto":2,"skipAnimation":true}]   each field optional
//   next
//   stop [{"skipAnimation":true}]
//   custom ID [JSON]            the payload; none: null
//   reload
//   call NAME [TEXT]            NAME: a path of plain identifiers (see call_names.h)
// A line that starts with "{" is one action in the message form below (without an id): how update's
// skipAnimation and a custom id with a space in it are said.
//
// The message form, one JSON object: {"action": VERB, ...fields} with update's "text" and
// "skipAnimation", play's "delta", "goto" (null: none) and "skipAnimation", stop's "skipAnimation",
// custom's "name" (its id) and "payload" (a JSON text), call's "name" and "text"; on the renderer's stream
// each one also carries the element's id of the action, under kActionIdField (see action_answer.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace frame {

enum class Verb { Update, Play, Next, Stop, Custom, Reload, Call };

inline constexpr std::array<std::pair<Verb, std::string_view>, 7> kVerbs{{
    {Verb::Update, "update"},
    {Verb::Play, "play"},
    {Verb::Next, "next"},
    {Verb::Stop, "stop"},
    {Verb::Custom, "custom"},
    {Verb::Reload, "reload"},
    {Verb::Call, "call"},
}};

// The field of a message that holds the element's id of the action.
inline constexpr const char* kActionIdField = "id";
// In an offline run, a timed action also carries the page time it is due at, in microseconds: it is
// carried out before the first picture of that page time or later (common/offline_run.h).
inline constexpr const char* kActionTimeField = "at";

// The most one text of an action may hold, in UTF-8 bytes.
inline constexpr std::size_t kMaxActionText = std::size_t{1} << 20;

std::string_view VerbName(Verb verb);
std::optional<Verb> VerbNamed(std::string_view name);
// "update, play, next, stop, custom, reload, call"
std::string VerbList();

struct PageAction {
    Verb verb = Verb::Next;
    std::string name;                  // custom: the id; call: the path of the page's function
    std::string text;                  // update: the data; custom: the payload (JSON); call: the text
    std::int64_t delta = 1;            // play
    std::optional<std::int64_t> step;  // play: the step to go to
    bool skipAnimation = false;        // update, play, stop

    bool operator==(const PageAction&) const = default;
};

// Why the action cannot be asked of a page (one line, naming the verb), or empty when it can: a text over
// kMaxActionText or that JSON cannot carry, update data or a custom payload nesting deeper than
// kMaxJsonDepth, a custom payload that is not JSON, a custom action without an id, a call whose name is
// not an identifier path or names a function that makes script.
std::string ActionProblem(const PageAction& action);

// The action a line holds (checked as ActionProblem checks it), or why it holds none.
std::variant<PageAction, std::string> ParseActionLine(std::string_view line);
// The line that ParseActionLine reads back as `action` (the message form when the line form cannot say it).
std::string ActionLine(const PageAction& action);

// The message form, without an id.
nlohmann::json ActionMessage(const PageAction& action);
// The action a message holds (checked as ActionProblem checks it), or why it holds none. Fields of the
// wrong type are refused by name; missing ones take their defaults.
std::variant<PageAction, std::string> ActionFromMessage(const nlohmann::json& message);

}  // namespace frame
