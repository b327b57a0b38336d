#include "host/titlehost/tick_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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

// A stop ends a wait for a tick 1000 s away, without waiting for the tick.
TEST(SteadyTickClock, AStopEndsTheWaitForALongTick) {
    std::atomic<bool> stop{false};
    host::SteadyTickClock clock({1, 1000}, &stop);
    clock.WaitForTick(0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    const Clock::time_point before = Clock::now();
    clock.WaitForTick(1);
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(30));
    stopper.join();
}

}  // namespace
