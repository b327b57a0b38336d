#pragma once

// An action the element sends for the page, as read from one message of its stream.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace renderer {

// Begin opens every stream: where the page was (see common/title_history.h). Dispose comes before the
// renderer is ended.
enum class ActionKind { Update, Play, Next, Stop, Custom, Reload, Call, Begin, Dispose };

struct Action {
    ActionKind kind = ActionKind::Next;
    std::string text;        // update, call: the host's text, valid UTF-8
    std::string name;        // call: the identifier path of the function, e.g. "titles.lower.show"
    std::string id;          // custom
    std::string payload;     // custom: JSON text, passed on as it is
    std::int64_t delta = 1;  // play
    std::optional<std::int64_t> gotoStep;  // play: null or a step number
    bool skipAnimation = false;            // update, play, stop
    std::string message;                   // the message as it came, JSON
};

// The protocol's name of an action ("update", "play", ...).
std::string_view ActionName(ActionKind kind);

// The action one message holds, or why it holds none (one line's worth of text).
std::variant<Action, std::string> ParseAction(std::string_view json);

}  // namespace renderer
