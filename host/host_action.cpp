/*
 * Splits an operator's line at its first space into verb and argument, then holds the verb against
 * a fixed list. An empty argument is refused for custom and call alone.
 */
#include "host/host_action.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace host {

HostAction ParseHostAction(const std::string& line) {
    HostAction action;
    const std::size_t space = line.find(' ');
    action.verb = line.substr(0, space);
    // Later spaces stay in the argument: "custom 7 {}" gives "7 {}".
    if (space != std::string::npos) action.argument = line.substr(space + 1);
    constexpr std::array<std::string_view, 7> kVerbs = {"update", "play",   "stop", "next",
                                                        "custom", "reload", "call"};
    if (std::find(kVerbs.begin(), kVerbs.end(), action.verb) == kVerbs.end())
        throw std::invalid_argument("unknown action: " + action.verb +
                                    " (update, play, stop, next, custom, reload, call)");
    if ((action.verb == "custom" || action.verb == "call") && action.argument.empty())
        throw std::invalid_argument(action.verb + " needs a name");
    return action;
}

}  // namespace host
