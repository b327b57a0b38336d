/*
 * Works out the wait before the next try from the length of the last run and the count of ends in
 * a row, and remembers which kinds of end were already reported. Started must set the time that a
 * run is measured from.
 */
#include "common/back_off.h"

#include <algorithm>
#include <cstdint>

namespace frame {

std::chrono::milliseconds BackOff::NextPause(Clock::time_point now) const {
    const int inARow = now - m_started >= m_rule.steady ? 0 : m_endsInARow;
    if (inARow == 0) return m_rule.first;
    // Doubling stops at the cap, long before the shift could overflow.
    const int doublings = std::min(inARow - 1, 16);
    return std::min<std::chrono::milliseconds>(m_rule.then * (std::int64_t{1} << doublings), m_rule.longest);
}

BackOff::Decision BackOff::Ended(const std::string& kind, Clock::time_point now) {
    // Taken before this end is counted: under kRestartRule quick ends wait 250, 500, 1000 ms and
    // so on.
    const std::chrono::milliseconds pause = NextPause(now);
    if (now - m_started >= m_rule.steady) {
        m_endsInARow = 0;
        m_reported.clear();
    }
    ++m_endsInARow;
    const bool report = std::find(m_reported.begin(), m_reported.end(), kind) == m_reported.end();
    if (report) m_reported.push_back(kind);
    return {pause, report};
}

}  // namespace frame
