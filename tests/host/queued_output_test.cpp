// An output on a queue of its own: the clock's thread never waits for it, what it cannot take is dropped
// and counted, its failures reach the run, and the run's end waits for it only as long as it may.

#include "host/titlehost/queued_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/fake_source.h"

namespace {

using host::QueuedOutput;

constexpr std::size_t kCapacity = QueuedOutput::kLeastCapacity;

// An output that takes each tick only when the test opens its gate, and remembers what it took.
class GatedOutput final : public host::PictureOutput {
public:
    struct Taken {
        std::int64_t tick;
        bool isNew;
        std::uint64_t pulled;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool waiting = false;  // a tick is in the output, at the gate
        bool finished = false;
        std::vector<Taken> taken;
        std::atomic<bool> failNext{false};
    };

    explicit GatedOutput(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void OnTick(const host::TickReport& report) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->waiting = true;
        m_shared->changed.notify_all();
        m_shared->changed.wait(lock, [&] { return m_shared->open; });
        m_shared->waiting = false;
        if (m_shared->failNext.exchange(false)) throw host::OutputError("the disk is full");
        m_shared->taken.push_back({report.tick, report.isNew, report.stats->pulled});
    }
    void Finish(const host::RunStats&) override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->finished = true;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// The ticks of a run in which picture k is new at tick 2k (ticks 2k + 1 repeat it).
struct Ticks {
    std::shared_ptr<const host::Picture> picture =
        std::make_shared<host::Picture>(testing_support::SolidPicture(2, 2, 0xFF0000FF));
    host::RunStats stats;

    host::TickReport At(std::int64_t tick) {
        stats.pulled = static_cast<std::uint64_t>(tick / 2 + 1);
        return {tick, tick / 25.0, picture, tick % 2 == 0, &stats};
    }
};

void OpenGate(GatedOutput::Shared& shared) {
    std::lock_guard lock(shared.mutex);
    shared.open = true;
    shared.changed.notify_all();
}

void AwaitWaiting(GatedOutput::Shared& shared) {
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.waiting; });
}

TEST(QueuedOutput, ABlockedOutputDropsAndCountsWhatItCannotTakeWithoutHoldingTheClock) {
    auto shared = std::make_shared<GatedOutput::Shared>();
    const std::atomic<bool> interrupted{false};
    QueuedOutput output(std::make_unique<GatedOutput>(shared), "slow", kCapacity, interrupted);
    Ticks ticks;
    output.OnTick(ticks.At(0));
    AwaitWaiting(*shared);  // tick 0 is in the output, stuck at its gate
    // Every one of these returns at once; what the queue cannot hold is dropped.
    constexpr std::int64_t kTicks = 100;
    for (std::int64_t tick = 1; tick < kTicks; ++tick) output.OnTick(ticks.At(tick));
    EXPECT_EQ(output.Dropped(), static_cast<std::uint64_t>(kTicks - 1 - kCapacity));

    OpenGate(*shared);
    output.Finish(ticks.stats);
    EXPECT_EQ(output.Written(), 1 + kCapacity);
    EXPECT_EQ(output.Written() + output.Dropped(), static_cast<std::uint64_t>(kTicks));
    std::lock_guard lock(shared->mutex);
    EXPECT_TRUE(shared->finished);
    ASSERT_EQ(shared->taken.size(), 1 + kCapacity);
    // In order, without gaps up to the queue's end.
    for (std::size_t k = 0; k < shared->taken.size(); ++k) EXPECT_EQ(shared->taken[k].tick, std::int64_t(k));
}

TEST(QueuedOutput, APictureWhoseTickWasDroppedIsStillNewToTheOutput) {
    auto shared = std::make_shared<GatedOutput::Shared>();
    const std::atomic<bool> interrupted{false};
    QueuedOutput output(std::make_unique<GatedOutput>(shared), "slow", kCapacity, interrupted);
    Ticks ticks;
    output.OnTick(ticks.At(0));
    AwaitWaiting(*shared);
    // Fill the queue with ticks 1 to 8, drop 9 and 10 (tick 10 brings picture 6), then let it drain.
    for (std::int64_t tick = 1; tick <= 10; ++tick) output.OnTick(ticks.At(tick));
    ASSERT_EQ(output.Dropped(), 2u);
    OpenGate(*shared);
    {
        std::unique_lock lock(shared->mutex);
        shared->changed.wait_for(lock, std::chrono::seconds(10), [&] { return shared->taken.size() == 9; });
    }
    output.OnTick(ticks.At(11));  // repeats picture 6, which this output has not had
    output.Finish(ticks.stats);
    std::lock_guard lock(shared->mutex);
    ASSERT_EQ(shared->taken.size(), 10u);
    EXPECT_EQ(shared->taken.back().tick, 11);
    EXPECT_EQ(shared->taken.back().pulled, 6u);
    EXPECT_TRUE(shared->taken.back().isNew);
}

TEST(QueuedOutput, AFailureEndsTheRunAtTheNextTick) {
    auto shared = std::make_shared<GatedOutput::Shared>();
    shared->open = true;
    shared->failNext = true;
    const std::atomic<bool> interrupted{false};
    QueuedOutput output(std::make_unique<GatedOutput>(shared), "png", kCapacity, interrupted);
    Ticks ticks;
    output.OnTick(ticks.At(0));
    bool failed = false;
    for (std::int64_t tick = 1; tick < 1000 && !failed; ++tick) {
        try {
            output.OnTick(ticks.At(tick));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } catch (const host::OutputError& error) {
            EXPECT_STREQ(error.what(), "the disk is full");
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_NO_THROW(output.Finish(ticks.stats));  // told once
}

TEST(QueuedOutput, AnOutputStuckAtTheEndIsAbandonedAndWhatItHeldCountsAsDropped) {
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "completed");
        auto shared = std::make_shared<GatedOutput::Shared>();
        const std::atomic<bool> stop{interrupted};
        std::atomic<int> abandoned{0};
        QueuedOutput output(std::make_unique<GatedOutput>(shared), "y4m", kCapacity, stop, [&] {
            ++abandoned;
            OpenGate(*shared);  // as a write gives up
        });
        Ticks ticks;
        for (std::int64_t tick = 0; tick < 4; ++tick) output.OnTick(ticks.At(tick));
        AwaitWaiting(*shared);
        output.Finish(ticks.stats);
        EXPECT_EQ(abandoned.load(), 1);
        EXPECT_EQ(output.Dropped(), 3u);  // ticks 1 to 3, still queued
        std::lock_guard lock(shared->mutex);
        EXPECT_FALSE(shared->finished);
    }
}

}  // namespace
