#include "host/titlehost/action_timeline.h"

#include <algorithm>

namespace host {

ActionTimeline::ActionTimeline(PictureSource& source, std::vector<TimedAction> actions,
                               std::function<void(const std::string& line)> say, Arriving arriving)
    : m_source(source),
      m_actions(std::move(actions)),
      m_say(std::move(say)),
      m_arriving(std::move(arriving)) {
    std::stable_sort(m_actions.begin(), m_actions.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.seconds < b.seconds; });
}

void ActionTimeline::OnTick(const TickReport& report) {
    while (m_next < m_actions.size() && m_actions[m_next].seconds <= report.seconds)
        Ask(m_actions[m_next++].action);
    if (m_arriving)
        for (const HostAction& action : m_arriving()) Ask(action);
}

void ActionTimeline::Ask(const HostAction& action) {
    if (const std::string refused = m_source.Act(action); refused.empty()) {
        ++m_taken;
    } else {
        ++m_refused;
        m_say("action " + action.verb + ": " + refused);
    }
}

}  // namespace host
