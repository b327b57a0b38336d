#pragma once

// What a host asks of the page while it is on air, as an operator writes it: "ACTION [ARGUMENT]", the
// argument being the rest of the line after one space (update JSON, play [JSON params], stop, next,
// custom ID [JSON], reload, call NAME [TEXT]).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

// One action with the values the element's call takes.
struct HostAction {
    std::string verb;            // update, play, next, stop, custom, reload, call
    std::string name;            // custom: the id; call: the path of the page's function
    std::string text;            // update: the data; custom: the payload (JSON); call: the text
    std::int32_t delta = 1;      // play
    std::int32_t step = -1;      // play: the step to go to; < 0: none
    bool skipAnimation = false;  // update, play, stop
};

struct TimedAction {
    double seconds = 0;  // into the run; 0: as soon as the element runs
    HostAction action;
};

// Throws std::invalid_argument for an action that does not exist, lacks its name, or whose play
// parameters are not a JSON object. The element checks the rest (a function's path, a payload's JSON).
HostAction ParseHostAction(const std::string& line);

// Whether `text` is one JSON value within frame::kMaxJsonDepth, as the data a page loads with must be.
bool IsJsonValue(const std::string& text);

}  // namespace host
