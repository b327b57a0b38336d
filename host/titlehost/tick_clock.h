#pragma once

// The host's clock: one tick per picture period. The run loop waits on it, so tests can drive the loop
// without waiting at all.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "host/basics/frame_rate.h"

namespace host {

class TickClock {
public:
    virtual ~TickClock() = default;
    // Returns when the time of `tick` has come (tick 0: the start of the run, on the picture grid). A tick
    // that is already late returns at once, so a slow tick is caught up instead of shifting every later one.
    virtual void WaitForTick(std::int64_t tick) = 0;
};

class SteadyTickClock final : public TickClock {
public:
    // `stop`, when given, ends a wait early once it is set.
    explicit SteadyTickClock(FrameRate rate, const std::atomic<bool>* stop = nullptr)
        : m_rate(rate), m_stop(stop) {}
    void WaitForTick(std::int64_t tick) override;

private:
    const FrameRate m_rate;
    const std::atomic<bool>* const m_stop;
    std::chrono::steady_clock::time_point m_start;
    bool m_started = false;
};

}  // namespace host
