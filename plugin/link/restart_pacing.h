#pragma once

// When to start a renderer again that ended by itself, and when to say so: the restart rule of
// common/back_off.h, with the renderer's exit status as the kind of its end.

#include "common/back_off.h"
#include "platform/kernel/process.h"

namespace plugin::link {

class RestartPacing : public frame::BackOff {
public:
    static constexpr std::chrono::milliseconds kFirstPause = frame::kRestartRule.first;
    static constexpr std::chrono::milliseconds kLongestPause = frame::kRestartRule.longest;

    RestartPacing() : BackOff(frame::kRestartRule) {}

    using BackOff::Ended;
    // The renderer ended by itself.
    Decision Ended(const platform::ExitStatus& status, Clock::time_point now) {
        return Ended(status.Describe(), now);
    }
};

}  // namespace plugin::link
