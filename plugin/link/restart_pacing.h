#pragma once

// When to start a renderer again that ended by itself, and when to say so. The first end after a steady
// run is followed by a new start after kFirstPause; each further end in a row doubles the pause, up to
// kLongestPause, so a renderer that cannot live is not started in a tight loop. In such a row each kind of
// end (an exit code, a signal) is reported once. A renderer that runs for kSteadyRun ends the row.

#include <chrono>
#include <string>
#include <vector>

#include "platform/kernel/process.h"

namespace plugin::link {

class RestartPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstPause{250};
    static constexpr std::chrono::milliseconds kLongestPause{30'000};
    static constexpr std::chrono::seconds kSteadyRun{30};

    struct Decision {
        std::chrono::milliseconds pause;  // until the next start
        bool report;                      // the first end of its kind in this row
    };

    // A renderer was started.
    void Started(Clock::time_point now) { m_started = now; }
    // The renderer ended by itself.
    Decision Ended(const platform::ExitStatus& status, Clock::time_point now);
    // Whatever was started ended, or failed to start, in the way `kind` names.
    Decision Ended(const std::string& kind, Clock::time_point now);

private:
    Clock::time_point m_started{};
    int m_endsInARow = 0;
    std::vector<std::string> m_reported;
};

}  // namespace plugin::link
