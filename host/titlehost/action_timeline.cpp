/*
 * Walks a time-sorted list with the cursor m_next: a tick hands the actions that have come due to
 * the sender, and one that is not taken is counted and said.
 */
#include "host/titlehost/action_timeline.h"

#include <algorithm>

namespace host {

ActionTimeline::ActionTimeline(ActionSender* sender, std::vector<TimedAction> actions,
                               std::function<void(const std::string& line)> say)
    : m_sender(sender), m_actions(std::move(actions)), m_say(std::move(say)) {
    // Stable, so that actions of equal time keep the order given; OnTick needs the sort, as it
    // stops at the first action not yet due.
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.seconds < b.seconds; });
}

void ActionTimeline::OnTick(const TickReport& report) {
    while (m_next < m_actions.size() && m_actions[m_next].seconds <= report.seconds)
        Queue(m_actions[m_next++].action);
}

void ActionTimeline::Queue(const frame::PageAction& action) {
    if (m_sender && m_sender->TryPut(action)) return;
    ++m_refused;
    std::string line = "action ";
    line.append(frame::VerbName(action.verb))
        .append(m_sender ? ": refused, the queue of actions is full" : ": this source takes no actions");
    m_say(line);
}

}  // namespace host
