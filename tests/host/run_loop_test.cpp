// The host's run: which ticks pull, what the outputs see, and how a run ends.

#include "host/titlehost/run_loop.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/fake_source.h"

namespace {

using host::RunEnd;
using testing_support::FakeClock;
using testing_support::FakeSource;
using testing_support::SolidPicture;

// What every tick showed: the colour of the picture's first pixel (0 without one) and whether it was new.
struct SeenTick {
    std::uint32_t colour;
    bool isNew;
    bool operator==(const SeenTick&) const = default;
};

class Recorder final : public host::PictureOutput {
public:
    void OnTick(const host::TickReport& report) override {
        std::uint32_t colour = 0;
        if (report.picture != nullptr) std::memcpy(&colour, report.picture->Data(), 4);
        seen.push_back({colour, report.isNew});
        if (failAt && report.tick == *failAt) throw host::OutputError("disk full");
    }
    void Finish(const host::RunStats&) override { ++finished; }

    std::vector<SeenTick> seen;
    std::optional<std::int64_t> failAt;
    int finished = 0;
};

// Runs `ticks` ticks at 25/s; before tick t the source announces what `script[t]` holds.
struct ScriptedRun {
    std::map<std::int64_t, std::vector<std::function<void(FakeSource&)>>> script;
    FakeSource source;
    Recorder recorder;
    std::atomic<bool> stop{false};

    host::RunResult Run(std::optional<std::int64_t> ticks) {
        FakeClock clock([&](std::int64_t tick) {
            for (auto& step : script[tick]) step(source);
        });
        host::HostRun run(source, clock, host::FrameRate{25, 1}, ticks, {&recorder});
        return run.Run(stop);
    }
};

auto Announce(std::uint32_t colour) {
    return [colour](FakeSource& source) { source.Announce(SolidPicture(4, 2, colour)); };
}

TEST(HostRun, PullsOncePerTickThatFollowsAnnouncementsAndRepeatsOtherwise) {
    ScriptedRun run;
    run.script[1] = {Announce(0xFF0000FF)};
    run.script[3] = {Announce(0xFF00FF00),
                     Announce(0xFFFF0000)};  // two before one tick: one pull, the latest
    const host::RunResult result = run.Run(5);

    EXPECT_EQ(result.end, RunEnd::kCompleted);
    EXPECT_EQ(result.ticks, 5);
    EXPECT_EQ(
        run.recorder.seen,
        (std::vector<SeenTick>{
            {0, false}, {0xFF0000FF, true}, {0xFF0000FF, false}, {0xFFFF0000, true}, {0xFFFF0000, false}}));
    EXPECT_EQ(run.source.pulls, 2);
    EXPECT_EQ(result.stats.announced, 3u);
    EXPECT_EQ(result.stats.pulled, 2u);
    EXPECT_EQ(result.stats.repeated, 2u);
    EXPECT_EQ(result.stats.empty, 1u);
    EXPECT_EQ(run.recorder.finished, 1);
}

TEST(HostRun, AFailedPullKeepsThePictureOnAir) {
    ScriptedRun run;
    run.script[0] = {Announce(0xFF0000FF)};
    run.script[1] = {[](FakeSource& source) { source.AnnounceNothing(); }};
    const host::RunResult result = run.Run(3);

    // The element zeroes the buffer when it has nothing: that must not be the host's picture.
    EXPECT_EQ(run.recorder.seen,
              (std::vector<SeenTick>{{0xFF0000FF, true}, {0xFF0000FF, false}, {0xFF0000FF, false}}));
    EXPECT_EQ(result.stats.refused, 1u);
    EXPECT_EQ(result.stats.repeated, 2u);
}

TEST(HostRun, ABufferTooSmallIsSizedAgainOnce) {
    ScriptedRun run;
    run.script[0] = {[](FakeSource& source) {
        source.reportedSize = host::PictureSize{1, 1};  // stale: the picture is 4 x 2
        source.Announce(SolidPicture(4, 2, 0xFF123456));
    }};
    // Answers stale, then the truth: the second pull succeeds.
    run.script[1] = {[](FakeSource& source) {
        source.Announce(SolidPicture(4, 2, 0xFF654321));
        source.reportedSize.reset();
    }};
    const host::RunResult result = run.Run(2);

    EXPECT_EQ(run.recorder.seen, (std::vector<SeenTick>{{0, false}, {0xFF654321, true}}));
    EXPECT_EQ(run.source.pulls, 3);  // tick 0 tries twice with the stale size, tick 1 once
    EXPECT_EQ(result.stats.refused, 1u);
}

TEST(HostRun, EndsOnStopSourceProblemOrOutputFailure) {
    {
        ScriptedRun run;
        run.script[2] = {[&](FakeSource&) { run.stop = true; }};
        const host::RunResult result = run.Run(std::nullopt);  // no limit: only the stop ends it
        EXPECT_EQ(result.end, RunEnd::kInterrupted);
        EXPECT_EQ(run.recorder.seen.size(), 2u);
        EXPECT_EQ(run.recorder.finished, 1);
    }
    {
        ScriptedRun run;
        run.script[1] = {[](FakeSource& source) { source.problem = "the renderer cannot be started"; }};
        const host::RunResult result = run.Run(std::nullopt);
        EXPECT_EQ(result.end, RunEnd::kSourceFailed);
        EXPECT_EQ(result.message, "the renderer cannot be started");
        EXPECT_EQ(run.recorder.finished, 1);
    }
    {
        ScriptedRun run;
        run.recorder.failAt = 3;
        const host::RunResult result = run.Run(10);
        EXPECT_EQ(result.end, RunEnd::kOutputFailed);
        EXPECT_EQ(result.message, "disk full");
        EXPECT_EQ(result.ticks, 4);
    }
}

}  // namespace
