/*
 * Sorts the actions by time once, then lets each tick work off those that are due through a cursor
 * that only moves forward, counting each answer as done or failed.
 */
#include "host/action_timeline.h"

#include <algorithm>

namespace host {

ActionTimeline::ActionTimeline(PictureSource& source, std::vector<TimedAction> actions,
                               std::function<void(const std::string& line)> say)
    : m_source(source), m_actions(std::move(actions)), m_say(std::move(say)) {
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.seconds < b.seconds; });
}

void ActionTimeline::OnTick(const TickReport& report) {
    while (m_next < m_actions.size() && m_actions[m_next].seconds <= report.seconds) {
        // The cursor moves before the source is asked, so a refused action is not asked again.
        const HostAction& action = m_actions[m_next++].action;
        if (const std::string refused = m_source.Act(action); refused.empty()) {
            ++m_done;
        } else {
            ++m_failed;
            m_say("action " + action.verb + ": " + refused);
        }
    }
}

}  // namespace host
