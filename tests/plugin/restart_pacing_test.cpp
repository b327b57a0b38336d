// When a renderer that keeps ending is started again, and which of its ends are reported.

#include "plugin/link/restart_pacing.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using namespace std::chrono_literals;
using plugin::link::RestartPacing;
using Kind = platform::ExitStatus::Kind;

TEST(RestartPacing, PausesGrowWhileItKeepsEndingAndEachKindIsReportedOnce) {
    const platform::ExitStatus killed{Kind::kSignalled, SIGKILL};
    const platform::ExitStatus exit3{Kind::kExited, 3};
    const struct {
        std::chrono::milliseconds lived;  // from its start to its end
        platform::ExitStatus status;
        std::chrono::milliseconds pause;
        bool report;
    } ends[] = {
        // Killed after a long run: started again soon, and said.
        {60s, killed, 250ms, true},
        // Then it cannot live: the pause doubles; a new kind of end is said once, a known one not again.
        {100ms, exit3, 500ms, true},
        {100ms, exit3, 1000ms, false},
        {100ms, killed, 2000ms, false},
        {100ms, exit3, 4000ms, false},
        {29s, exit3, 8000ms, false},
        {100ms, exit3, 16000ms, false},
        {100ms, exit3, 30000ms, false},
        {100ms, exit3, 30000ms, false},
        // A steady run ends the row: short pause, and said again.
        {30s, exit3, 250ms, true},
        {100ms, killed, 500ms, true},
    };
    RestartPacing pacing;
    auto now = RestartPacing::Clock::time_point{} + 1h;
    for (const auto& end : ends) {
        SCOPED_TRACE(testing::Message() << end.status.Describe() << " after " << end.lived.count() << " ms");
        pacing.Started(now);
        now += end.lived;
        const RestartPacing::Decision decision = pacing.Ended(end.status, now);
        EXPECT_EQ(decision.pause, end.pause);
        EXPECT_EQ(decision.report, end.report);
        now += decision.pause;
    }
}

}  // namespace
