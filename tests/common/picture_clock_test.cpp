#include "common/picture_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using frame::PictureClock;
using namespace std::chrono_literals;
using TimePoint = PictureClock::Clock::time_point;

TimePoint At(std::chrono::nanoseconds sinceEpoch) {
    return TimePoint(std::chrono::duration_cast<PictureClock::Clock::duration>(sinceEpoch));
}

TEST(PictureClock, TicksLieOnOneGridWhenEverTheyAreAskedFor) {
    const PictureClock clock(25);
    EXPECT_EQ(clock.NextTick(At(0ns)), At(0ns));
    EXPECT_EQ(clock.NextTick(At(1ns)), At(40ms));
    EXPECT_EQ(clock.NextTick(At(39'999'999ns)), At(40ms));
    EXPECT_EQ(clock.NextTick(At(40ms)), At(40ms));
    EXPECT_EQ(clock.NextTick(At(1000h + 1ms)), At(1000h + 40ms));
}

// A phase moves the whole grid: the element's work thread looks half a period after the renderer paints.
TEST(PictureClock, APhaseShiftsEveryTick) {
    const PictureClock painting(50), taking(50, 0.5);
    EXPECT_EQ(taking.NextTick(At(0ns)), At(10ms));
    EXPECT_EQ(taking.NextTick(At(10ms + 1ns)), At(30ms));
    for (const auto now : {At(3h + 1234567ns), At(77h + 19ms), At(123456789ns)}) {
        const auto paint = painting.NextTick(now);
        const auto take = taking.NextTick(paint);
        EXPECT_EQ(take - paint, 10ms);
    }
}

// A picture whose frame came a little after its tick is painted at once, before the element looks half a
// period after the tick; one that came later, or after that tick's picture was painted, waits for the next.
TEST(PictureClock, ALatePictureIsPaintedAtOnceOnlyWhileItsTickHasNoneAndTheElementHasNotLooked) {
    const PictureClock clock(25);
    constexpr double kLateShare = 0.35;  // 14 ms of 40
    const TimePoint never = TimePoint::min();
    const struct {
        std::chrono::nanoseconds now, lastPainted, paintAt;
    } cases[] = {
        {80ms, 40ms, 80ms},               // on the tick
        {80ms + 5ms, 40ms + 1ms, 85ms},   // late for the tick at 80 ms, nothing painted since it
        {80ms + 14ms, 40ms, 94ms},        // as late as may be
        {80ms + 15ms, 40ms, 120ms},       // too late: the element looks at 100 ms
        {80ms + 5ms, 80ms, 120ms},        // the tick at 80 ms has its picture
        {80ms + 5ms, 80ms + 1ms, 120ms},  // painted a moment after its tick
        {80ms + 30ms, 40ms, 120ms},       // well between two ticks
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock.PaintMoment(At(c.now), At(c.lastPainted), kLateShare), At(c.paintAt))
            << "now " << c.now.count() << " ns";
    EXPECT_EQ(clock.PaintMoment(At(1000h + 3ms), never, kLateShare), At(1000h + 3ms));
    EXPECT_EQ(clock.PaintMoment(At(1000h + 3ms), never, 0), At(1000h + 40ms));
}

// A rate that is no whole number of milliseconds keeps its average: after any number of pictures the
// ticks are that many periods on, not that many rounded periods.
TEST(PictureClock, FractionalRatesKeepTheirAverage) {
    for (const double rate : {29.97, 30000.0 / 1001, 59.94, 60000.0 / 1001, 12.5, 0.1}) {
        SCOPED_TRACE(rate);
        const PictureClock clock(rate);
        const TimePoint start = At(37h + 123456789ns);  // any uptime
        TimePoint tick = clock.NextTick(start);
        const TimePoint first = tick;
        constexpr int kPictures = 100'000;
        for (int k = 0; k < kPictures; ++k) {
            const TimePoint next = clock.NextTick(tick + 1ns);
            const double step = std::chrono::duration<double, std::nano>(next - tick).count();
            ASSERT_NEAR(step, 1e9 / rate, 1.0) << "picture " << k;
            tick = next;
        }
        const double span = std::chrono::duration<double, std::nano>(tick - first).count();
        EXPECT_NEAR(span, kPictures * 1e9 / rate, 1.0);
    }
}

// Any rate a host may ask for becomes one both programs can keep; what is no rate stays none.
TEST(PictureClock, RatesAreBroughtIntoTheRangeBothProgramsKeep) {
    const struct {
        double requested;
        std::optional<double> rate;
    } cases[] = {
        {25, 25},          {29.97, 29.97},      {60000.0 / 1001, 60000.0 / 1001},
        {0.1, 0.1},        {0.05, 0.1},         {1e-300, 0.1},
        {1000, 1000},      {5000, 1000},        {std::numeric_limits<double>::infinity(), 1000},
        {0, std::nullopt}, {-25, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(frame::PictureRate(c.requested), c.rate) << c.requested;
}

}  // namespace
