// The arithmetic both programs count an offline run's pictures by: page times on the engine's clock
// steps without drift, the picture a timed action lands in, and the switch's text.

#include "common/offline_run.h"

#include <gtest/gtest.h>

namespace {

using frame::OfflineRun;

TEST(OfflineRun, PageTimesStayOnTheClockStepsWithoutDrift) {
    const struct {
        OfflineRun run;
        std::int64_t picture;
        std::int64_t pageTimeUs;
    } cases[] = {
        {{25, 1, 0, 0, 0}, 50, 2000000},
        {{50, 1, 0, 0, 0}, 1, 20000},
        {{30000, 1001, 0, 0, 0}, 1, 33400},           // 33366.7 us, to the nearest 100
        {{30000, 1001, 0, 0, 0}, 2, 66700},           // 66733.3
        {{30000, 1001, 0, 0, 0}, 30000, 1001000000},  // no drift: 1001 s after 30000 pictures
        {{25, 1, 2500000, 0, 0}, 0, 2500000},
        {{25, 1, 1234567, 0, 0}, 1, 1274600},  // the start on the grid too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(frame::FormatOfflineRun(c.run) + " picture " + std::to_string(c.picture));
        EXPECT_EQ(frame::PicturePageTimeUs(c.run, c.picture), c.pageTimeUs);
    }
}

TEST(OfflineRun, ATimedActionLandsInTheFirstPictureOfItsTime) {
    const struct {
        OfflineRun run;
        std::int64_t atUs;
        std::int64_t picture;
    } cases[] = {
        {{25, 1, 0, 0, 0}, 2000000, 50},
        {{25, 1, 0, 0, 0}, 2000001, 51},
        {{25, 1, 0, 0, 0}, 0, 0},
        {{30000, 1001, 0, 0, 0}, 2000000, 60},
        {{50, 1, 1000000, 0, 0}, 500000, 0},
        {{50, 1, 1000000, 0, 0}, 1010000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(frame::FormatOfflineRun(c.run) + " at " + std::to_string(c.atUs));
        EXPECT_EQ(frame::FirstPictureAt(c.run, c.atUs), c.picture);
    }
}

TEST(OfflineRun, TheSwitchReadsBackWhatWasWrittenAndNothingElse) {
    const OfflineRun run{30000, 1001, 2500000, 250, 17};
    EXPECT_EQ(frame::ParseOfflineRun(frame::FormatOfflineRun(run)), run);
    for (const char* refused : {"", "25", "25/1,0,10", "25/0,0,10,0", "0/1,0,10,0", "25/1,-1,10,0",
                                "25/1,0,10,11", "25/1,0,10,0,", "25/1,0,1x,0", "20000/1,0,0,0"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(frame::ParseOfflineRun(refused));
    }
}

}  // namespace
