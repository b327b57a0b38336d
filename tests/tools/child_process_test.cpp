// The renderer leaves helper processes below it; ending it must end them too.

#include "tools/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "tools/process_tree.h"

namespace {

std::vector<tools::ProcessStat> AwaitTree(pid_t root, std::size_t size) {
    std::vector<tools::ProcessStat> tree;
    for (int tries = 0; tries < 500 && tree.size() != size; ++tries) {
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
        tree = tools::ProcessTree(root);
    }
    return tree;
}

bool Gone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ChildProcess, KillEndsAndReapsTheWholeTree) {
    tools::ChildProcess shell({"/bin/sh", "-c", "sleep 60 & sleep 60 & wait"});
    const std::vector<tools::ProcessStat> tree = AwaitTree(shell.Pid(), 3);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].pid, shell.Pid());
    EXPECT_EQ(tree[1].parent, shell.Pid());

    shell.Kill();
    for (const tools::ProcessStat& process : tree) EXPECT_TRUE(Gone(process.pid)) << process.pid;
}

TEST(ChildProcess, HelpersOrphanedByAnEndedChildAreStillEnded) {
    // The shell leaves a helper behind in its process group and ends on its own.
    pid_t helper = 0;
    {
        tools::ChildProcess shell({"/bin/sh", "-c", "sleep 60 & exit 0"});
        while (!shell.HasExited()) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        const std::vector<tools::ProcessStat> ours = AwaitTree(getpid(), 2);
        ASSERT_EQ(ours.size(), 2u);
        helper = ours[1].pid;
    }
    // SIGKILL to the group and reaping by us as the subreaper: nothing left, not even a zombie.
    for (int tries = 0; tries < 500 && !Gone(helper); ++tries) {
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(Gone(helper));
}

}  // namespace
