#include "host/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The host's clock against the monotonic clock: no tick comes before its time, counted from the moment
// the run began, and none comes much later (a generous bound, as the machine may be busy).
TEST(SteadyTickClock, EachTickComesAtItsTimeOnTheMonotonicClock) {
    const struct {
        host::FrameRate rate;
        std::int64_t ticks;
    } cases[] = {{{50, 1}, 25}, {{30000, 1001}, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate.numerator) + "/" + std::to_string(c.rate.denominator));
        host::SteadyTickClock clock(c.rate);
        const Clock::time_point before = Clock::now();
        for (std::int64_t tick = 0; tick <= c.ticks; ++tick) {
            clock.WaitForTick(tick);
            const std::chrono::duration<double> since = Clock::now() - before;
            // The run starts on the next point of the picture grid, at most one period after `before`.
            EXPECT_GE(since.count(), c.rate.SecondsAt(tick)) << tick;
            EXPECT_LT(since.count(), c.rate.SecondsAt(tick + 1) + 1.5) << tick;
        }
    }
}

}  // namespace
