// The stop signals in a program of their own (a forked child): the first signal reaches the listener on
// the watcher's thread, a program that closes in time ends as it chooses, and one stuck in its end is
// ended by the signal a second later without leaving the names of the shared memory it made.

#include "platform/kernel/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernel/shared_memory.h"

namespace {

// The child's wait status, the child running `body` and ending with its result.
template <typename Body>
int RunForked(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(StopSignals, AProgramThatClosesInTimeEndsAsItChoosesAfterTheListenerIsTold) {
    const int status = RunForked([] {
        std::atomic<int> told{0};
        {
            const platform::StopWatchdogStandDown standDown;
            const std::atomic<bool>& stop = platform::CatchStopSignals();
            const platform::StopSignalListener listener([&](int signal) { told.store(signal); });
            kill(getpid(), SIGHUP);
            while (told.load() == 0 || !stop.load()) std::this_thread::yield();
        }
        return told.load() == SIGHUP && platform::CaughtStopSignal() == SIGHUP ? 7 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(StopSignals, AProgramStuckInItsEndIsEndedByTheSignalWithoutItsSharedMemorysNames) {
    const std::string name = "quenvar-test-stuck-" + std::to_string(getpid());
    const int status = RunForked([&] {
        platform::CatchStopSignals();
        const platform::SharedMemory memory = platform::SharedMemory::Create(name, 64);
        kill(getpid(), SIGTERM);
        for (;;) pause();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name));
    platform::UnlinkSharedMemory(name);
}

}  // namespace
