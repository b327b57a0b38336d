// A program that watches titlehost reads its progress lines back: what one line wrote, the other reads.

#include "host/titlehost/progress_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ProgressText, IsReadBackWithItsCounts) {
    host::RunStats stats;
    stats.announced = 1234;
    stats.pulled = 1200;
    stats.repeated = 34;
    const std::optional<host::ProgressCounts> counts =
        host::ParseProgressText(host::ProgressText(stats, 24.5, 61.25, "  dropped png 3"));
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->stats.announced, 1234u);
    EXPECT_EQ(counts->stats.pulled, 1200u);
    EXPECT_EQ(counts->stats.repeated, 34u);
    EXPECT_DOUBLE_EQ(counts->newPerSecond, 24.5);
    EXPECT_NEAR(counts->elapsedSeconds, 61.2, 0.06);  // one decimal is written
}

TEST(ProgressText, OtherLinesAreNotRead) {
    EXPECT_FALSE(host::ParseProgressText("titlehost: the page painted no picture in the whole run"));
    EXPECT_FALSE(host::ParseProgressText("[tid:12]:Element:TitleError renderer ended"));
    EXPECT_FALSE(host::ParseProgressText("titlehost: announced 3  pulled"));
}

}  // namespace
