#pragma once

// The timed actions of a run on the host's clock: each one is queued for the page (see ActionSender) at the
// first tick at or after its time, in the order given. Queuing never waits for the element; an action that
// finds the queue full is refused here, said in one line, and the run goes on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/basics/timed_action.h"
#include "host/source/action_sender.h"
#include "host/titlehost/run_loop.h"

namespace host {

class ActionTimeline final : public PictureOutput {
public:
    // `sender`: null for a source that takes no actions.
    ActionTimeline(ActionSender* sender, std::vector<TimedAction> actions,
                   std::function<void(const std::string& line)> say);
    void OnTick(const TickReport& report) override;

    // The actions refused here so far.
    std::uint64_t Refused() const { return m_refused; }

private:
    void Queue(const frame::PageAction& action);

    ActionSender* const m_sender;
    std::vector<TimedAction> m_actions;  // by time, stable
    std::size_t m_next = 0;
    std::function<void(const std::string&)> m_say;
    std::uint64_t m_refused = 0;
};

}  // namespace host
