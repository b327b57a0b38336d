#pragma once

// The element's side of the page's actions, as the host's sender uses it: an action asked in its line
// form (common/page_action.h), the answers the element tells as they come, and those it keeps. One element
// object is one channel; an element made anew is a new one, whose ids start again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/action_answer.h"

namespace host {

class ActionChannel {
public:
    enum class AskEnd {
        kTaken,        // the element took it: its answer will carry `id`
        kFull,         // the element's queue is full: ask again once answers have come
        kRefused,      // the element will not take it (`why`)
        kUnreachable,  // its server has gone, and the action was not sent: it can go to the next element
        kLost,         // its server went while it was being asked: taken or not, no answer will come
    };
    struct AskResult {
        AskEnd end = AskEnd::kRefused;
        std::uint64_t id = 0;
        std::string why;
    };

    virtual ~ActionChannel() = default;

    // A round trip to the element: through a server that has stopped, as long as its watch takes to give
    // up on it.
    virtual AskResult Ask(const std::string& line) = 0;
    // The answers the element keeps with ids above `after`, oldest first (a round trip too); none when it
    // could not be asked.
    virtual std::optional<std::vector<frame::ActionAnswer>> AnswersAfter(std::uint64_t after) = 0;

    // The answers told since the last call, as they came. Never waits for the element.
    virtual std::vector<frame::ActionAnswer> TakeTold() = 0;
    // `wake` runs each time an answer is told, with the channel's own lock held (so it must not call the
    // channel); once OnTold({}) has returned it runs no more.
    virtual void OnTold(std::function<void()> wake) = 0;
};

}  // namespace host
