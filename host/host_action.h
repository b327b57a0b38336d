#pragma once

// What a host asks of the page while it is on air, as an operator writes it: "ACTION [ARGUMENT]", the
// argument being the rest of the line after one space (update JSON, play [JSON params], stop, next,
// custom ID [JSON], reload, call NAME [TEXT]).

#include <stdexcept>
#include <string>

namespace host {

struct HostAction {
    std::string verb;
    std::string argument;
};

struct TimedAction {
    double seconds = 0;  // into the run; 0: as soon as the element runs
    HostAction action;
};

// Throws std::invalid_argument for an action that does not exist or lacks its argument.
HostAction ParseHostAction(const std::string& line);

}  // namespace host
