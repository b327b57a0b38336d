// The frames' times of quenvarsrc, without GStreamer.

#include "gst/frame_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "common/picture_clock.h"

namespace {

using quenvarsrc::FrameSchedule;

TEST(FrameSchedule, FramesStartAtExactFractionsOfASecondWithoutDrift) {
    const FrameSchedule ntsc(30000, 1001);
    EXPECT_EQ(ntsc.Start(0), 0u);
    EXPECT_EQ(ntsc.Start(1), 33'366'666u);
    EXPECT_EQ(ntsc.Start(30000), 1001'000'000'000u);  // exactly, after 16 minutes
    EXPECT_EQ(ntsc.Duration(0) + ntsc.Duration(1) + ntsc.Duration(2), ntsc.Start(3));
    const FrameSchedule pal(25, 1);
    EXPECT_EQ(pal.Start(25ull * 3600 * 24 * 365 * 100),
              3600ull * 24 * 365 * 100 * 1'000'000'000);  // a century
}

TEST(FrameSchedule, NextIsTheFrameInTurnUnlessTheClockIsPastIt) {
    const FrameSchedule schedule(25, 1);  // 40 ms frames
    constexpr std::uint64_t kMs = 1'000'000;
    EXPECT_EQ(schedule.Next(3, FrameSchedule::kNone), 3u);  // no clock: one after the other
    EXPECT_EQ(schedule.Next(3, 0), 3u);                     // early: wait for it
    EXPECT_EQ(schedule.Next(3, 159 * kMs), 3u);             // within its own period: on time
    EXPECT_EQ(schedule.Next(3, 160 * kMs), 4u);             // a whole frame late: the present one
    EXPECT_EQ(schedule.Next(3, 1000 * kMs), 25u);
}

TEST(FrameSchedule, APictureIsTakenOnTheGridAndStillInTimeForItsFrame) {
    // 25 a second: grid ticks at every 40 ms of the steady clock; frames start 10 ms after a tick and are
    // due 40 ms after their start.
    const frame::PictureClock grid(25);
    using std::chrono::milliseconds;
    const auto at = [](int ms) {
        return std::chrono::steady_clock::time_point(milliseconds(4'000'000 + ms));
    };
    struct Case {
        const char* what;
        int now, start, due, take;
    } const cases[] = {
        {"early: the tick before the start", 0, 50, 90, 40},
        {"at that tick", 40, 50, 90, 40},
        {"a tick that is the start itself", 0, 40, 80, 40},
        // A sink on the streaming thread held it until the frame before was due, which is this one's start.
        {"back at the start: the next tick", 50, 50, 90, 80},
        {"back later, a quarter before due: the next tick", 75, 75, 90, 80},
        {"the next tick too close to due: at once", 85, 90, 125, 85},
        {"late past due: at once", 130, 50, 90, 130},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quenvarsrc::TakeMoment(grid, at(c.now), at(c.start), at(c.due)), at(c.take)) << c.what;
}

}  // namespace
