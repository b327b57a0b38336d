// What both engine bindings share of pacing: which pictures go on air, and how long a timer waits for a
// moment of the picture clock.

#include <gtest/gtest.h>

#include "renderer/pacing/picture_gate.h"
#include "renderer/pacing/tick_wait.h"

namespace {

using namespace std::chrono_literals;

// `Let` is told whether a picture looks the same as the last one and returns whether it goes on
// air. `Show` returns true once, and again only after `Lose`.
TEST(PictureGate, NothingBeforeThePagePaintsThenEachNewPictureAndTheFirstWhateverItShows) {
    pacing::PictureGate gate;
    EXPECT_FALSE(gate.Let(false)) << "the start document is not the page";
    EXPECT_TRUE(gate.Show());
    EXPECT_FALSE(gate.Show()) << "shown once";
    EXPECT_FALSE(gate.PaintedSinceShown());
    EXPECT_TRUE(gate.Let(true)) << "the first picture of the page, even if it looks like the last";
    EXPECT_TRUE(gate.PaintedSinceShown());
    EXPECT_FALSE(gate.Let(true)) << "the same picture again is nothing new";
    EXPECT_TRUE(gate.Let(false));
    // Makes the next picture pass even if unchanged; the one after it is held back again.
    gate.Refresh();
    EXPECT_TRUE(gate.Let(true)) << "asked for again";
    EXPECT_FALSE(gate.Let(true));

    // Back to the state before the first `Show`: even a changed picture is held until then.
    gate.Lose();
    EXPECT_FALSE(gate.Let(false)) << "the view of a lost page process";
    EXPECT_TRUE(gate.Show());
    EXPECT_FALSE(gate.PaintedSinceShown());
    EXPECT_TRUE(gate.Let(true));
}

TEST(TickWait, RoundsUpToWholeMillisecondsAndNeverWaitsForThePast) {
    const auto now = frame::PictureClock::Clock::now();
    EXPECT_EQ(pacing::WaitUntil(now + 40ms, now), 40ms);
    // 39.1 ms becomes 40, since rounding down would wake the timer before its moment.
    EXPECT_EQ(pacing::WaitUntil(now + 39100us, now), 40ms);
    EXPECT_EQ(pacing::WaitUntil(now + 1ns, now), 1ms);
    EXPECT_EQ(pacing::WaitUntil(now, now), 0ms);
    EXPECT_EQ(pacing::WaitUntil(now - 5ms, now), 0ms);
}

}  // namespace
