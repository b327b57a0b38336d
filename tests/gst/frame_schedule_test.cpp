// The frames' times of quenvarsrc, without GStreamer.

#include <gtest/gtest.h>

#include <cstdint>

#include "gst/frame_schedule.h"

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

}  // namespace
