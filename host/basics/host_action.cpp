/*
 * Turns one operator line into a HostAction. ParseHostAction cuts the verb off at the first space,
 * checks it against a fixed list and fills only the fields that verb uses; the others keep their
 * defaults. Parameters of play and stop are read as a JSON object here, while the text of update,
 * custom and call is passed on unchecked.
 */
#include "host/basics/host_action.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/bounded_json.h"

namespace host {

namespace {

// "NAME REST": the name, and the rest after one space.
std::pair<std::string, std::string> SplitName(const std::string& argument) {
    // Only the first space splits: "show a b" gives "show" and "a b". Without one, substr(0, npos)
    // takes the whole argument as the name.
    const std::size_t space = argument.find(' ');
    return {argument.substr(0, space),
            space == std::string::npos ? std::string() : argument.substr(space + 1)};
}

// {"delta":1,"goto":2,"skipAnimation":true}, each one optional.
void ReadPlayParameters(const std::string& text, HostAction& action) {
    const nlohmann::json params = frame::ParseBoundedJson(text);
    if (!params.is_object())
        throw std::invalid_argument("play takes a JSON object: {\"delta\":1,\"goto\":2,...}");
    // A key that is missing or not an integer falls back silently: {"delta":2.5,"goto":3} gives
    // delta 1 and step 3.
    const auto whole = [&](const char* key, std::int32_t fallback) {
        const auto found = params.find(key);
        return found != params.end() && found->is_number_integer() ? found->get<std::int32_t>() : fallback;
    };
    action.delta = whole("delta", 1);
    action.step = whole("goto", -1);
    const auto skip = params.find("skipAnimation");
    // The type is tested first because get<bool>() throws on other types; "skipAnimation":1
    // therefore counts as false.
    action.skipAnimation = skip != params.end() && skip->is_boolean() && skip->get<bool>();
}

// {"skipAnimation":true}
void ReadStopParameters(const std::string& text, HostAction& action) {
    const nlohmann::json params = frame::ParseBoundedJson(text);
    if (!params.is_object())
        throw std::invalid_argument("stop takes a JSON object: {\"skipAnimation\":true}");
    const auto skip = params.find("skipAnimation");
    action.skipAnimation = skip != params.end() && skip->is_boolean() && skip->get<bool>();
}

}  // namespace

HostAction ParseHostAction(const std::string& line) {
    HostAction action;
    const std::size_t space = line.find(' ');
    action.verb = line.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    constexpr std::array<std::string_view, 7> kVerbs = {"update", "play",   "stop", "next",
                                                        "custom", "reload", "call"};
    // The message below repeats this list by hand, so a new verb belongs in both.
    if (std::find(kVerbs.begin(), kVerbs.end(), action.verb) == kVerbs.end()) {
        std::string reason = "unknown action: ";
        reason.append(action.verb).append(" (update, play, stop, next, custom, reload, call)");
        throw std::invalid_argument(reason);
    }
    if (action.verb == "update") {
        action.text = argument;
    } else if (action.verb == "play") {
        if (!argument.empty()) ReadPlayParameters(argument, action);
    } else if (action.verb == "stop") {
        if (!argument.empty()) ReadStopParameters(argument, action);
    } else if (action.verb == "custom" || action.verb == "call") {
        if (argument.empty()) throw std::invalid_argument(action.verb + " needs a name");
        std::tie(action.name, action.text) = SplitName(argument);
        // A custom payload is JSON, where empty text is no value; a call's text may stay empty.
        if (action.verb == "custom" && action.text.empty()) action.text = "null";
    }
    return action;
}

bool IsJsonValue(const std::string& text) {
    return frame::IsBoundedJson(text);
}

}  // namespace host
