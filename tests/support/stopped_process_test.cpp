// A process a test stops is continued when the test lets it go, and continued and killed when the test's
// process ends without letting it go.

#include "tests/support/stopped_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/processes.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Eventually;
using testing_support::StoppedProcess;

char State(pid_t pid) {
    const auto info = testing_support::ReadProcess(pid);
    return info ? info->state : '?';
}

TEST(StoppedProcess, RunsAgainOnceLetGo) {
    ChildProcess target({"/bin/sleep", "60"});
    {
        const StoppedProcess stopped(target.Pid());
        ASSERT_TRUE(stopped.Stopped());
        EXPECT_TRUE(Eventually([&] { return State(target.Pid()) == 'T'; }, 5s));
    }
    EXPECT_TRUE(Eventually([&] { return State(target.Pid()) == 'S'; }, 5s));
    EXPECT_FALSE(target.WaitForExit(0ms));
}

TEST(StoppedProcess, IsKilledWhenTheProcessThatStoppedItEndsFirst) {
    ChildProcess target({"/bin/sleep", "60"});
    const pid_t holder = fork();
    if (holder == 0) {
        const StoppedProcess stopped(target.Pid());
        // Ended as a killed test would be: nothing of the object's end runs.
        _exit(stopped.Stopped() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(target.WaitForExit(5s), 128 + SIGKILL);
}

}  // namespace
