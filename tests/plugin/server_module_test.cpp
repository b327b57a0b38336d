// The server's lock count and the signal at 0 that the shutdown monitor waits for.

#include "plugin/server/server_module.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

// The count returned by each call is the count after it. Only the step from 1 to 0 raises the flag
// and the event; the step from 2 to 1 does neither.
TEST(ServerModule, SignalsEachFallToZeroOnce) {
    server::ServerModule module;
    EXPECT_EQ(module.Lock(), 1);
    EXPECT_EQ(module.Lock(), 2);
    EXPECT_EQ(module.Unlock(), 1);
    EXPECT_FALSE(module.Activity());
    EXPECT_FALSE(module.ShutdownEvent().Wait(milliseconds(0)));

    EXPECT_EQ(module.Unlock(), 0);
    EXPECT_TRUE(module.Activity());
    EXPECT_TRUE(module.ShutdownEvent().Wait(milliseconds(0)));
    // The first wait used up the signal, so a second finds nothing. The flag is separate and stays
    // up until ClearActivity.
    EXPECT_FALSE(module.ShutdownEvent().Wait(milliseconds(0)));

    // Lock touches neither the flag nor the event.
    module.ClearActivity();
    module.Lock();
    EXPECT_FALSE(module.Activity());
    EXPECT_FALSE(module.ShutdownEvent().Wait(milliseconds(0)));
    module.Unlock();
    EXPECT_TRUE(module.ShutdownEvent().Wait(milliseconds(0)));
}

TEST(ServerModule, CountsFromManyThreadsAddUp) {
    server::ServerModule module;
    // This lock keeps the count at 1 or more while the threads run, so none of their 40000 unlocks
    // can reach 0 and signal.
    module.Lock();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                module.Lock();
                module.Unlock();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(module.LockCount(), 1);
    EXPECT_FALSE(module.ShutdownEvent().Wait(milliseconds(0)));
}

TEST(ServerModule, ServerLocksAreMatchedByTheirOwnUnlocks) {
    server::ServerModule module;
    module.Lock();  // an element
    // With no server lock outstanding the call is refused and the count stays at 1, so a surplus
    // unlock cannot release the element's lock.
    EXPECT_FALSE(module.UnlockServer());
    EXPECT_EQ(module.LockCount(), 1);
    module.LockServer();
    EXPECT_EQ(module.LockCount(), 2);
    EXPECT_TRUE(module.UnlockServer());
    EXPECT_FALSE(module.UnlockServer());
    EXPECT_EQ(module.LockCount(), 1);
}

TEST(Event, AutoResetLetsOneWaitThroughManualStaysSet) {
    platform::Event automatic(platform::EventReset::kAutomatic);
    platform::Event manual(platform::EventReset::kManual);
    EXPECT_FALSE(automatic.Wait(milliseconds(0)));
    automatic.Set();
    // Signals are not counted: two Sets before a wait let only one wait through.
    automatic.Set();
    EXPECT_TRUE(automatic.Wait(milliseconds(0)));
    EXPECT_FALSE(automatic.Wait(milliseconds(0)));

    manual.Set();
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    EXPECT_TRUE(manual.Wait(milliseconds(0)));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(milliseconds(0)));

    // A waiter on another thread is woken by the Set.
    std::thread waiter([&] { automatic.Wait(); });
    // It does not matter whether the thread is already waiting, since the event stays set until a
    // wait takes it. After the join the signal has been used.
    automatic.Set();
    waiter.join();
    EXPECT_FALSE(automatic.Wait(milliseconds(0)));
}

}  // namespace
