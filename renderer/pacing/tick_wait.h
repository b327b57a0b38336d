#pragma once

// How long a timer of the engine's loop waits for a moment of the picture clock. Qt's timers count whole
// milliseconds: the wait is rounded up, so that nothing is done before its tick.

#include <chrono>

#include "common/picture_clock.h"

namespace pacing {

inline std::chrono::milliseconds WaitUntil(frame::PictureClock::Clock::time_point at,
                                           frame::PictureClock::Clock::time_point now) {
    return at <= now ? std::chrono::milliseconds(0) : std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

}  // namespace pacing
