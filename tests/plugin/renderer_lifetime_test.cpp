// A renderer never outlives the server that started it: killing the server takes its renderers, and the
// renderers' helpers, with it, and leaves no name in /dev/shm. A process of its own, since it makes itself
// the reaper of orphans.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/processes.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::ChildrenOf;
using testing_support::Eventually;
using testing_support::LiveGroupMembers;

// Starts the fake server with the renderer and the task and waits for its first picture; its pid, or -1.
pid_t StartServerUntilPainted(const char* renderer, const std::string& task) {
    setenv("QUENVAR_RENDERER", renderer, 1);
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = FAKE_SERVER_PATH;
    std::vector<char*> argv{program.data(), const_cast<char*>(task.c_str()), nullptr};
    pid_t server = -1;
    const int error = posix_spawn(&server, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    unsetenv("QUENVAR_RENDERER");
    if (error != 0) return -1;
    FILE* lines = fdopen(out[0], "r");
    char line[64] = {};
    const bool painted = std::fgets(line, sizeof line, lines) != nullptr && std::string(line) == "painted\n";
    std::fclose(lines);
    return painted ? server : -1;
}

TEST(RendererLifetime, KillingTheServerEndsItsRendererAndTheRenderersHelpersAndLeavesNoName) {
    // Orphans come to this process, so that it can see them end and reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const struct {
        const char* renderer;
        std::string task;
    } cases[] = {
        {FAKE_RENDERER_PATH, "fake:paints=1,stay"},
        {VITREL_PATH, std::string(TEST_PAGES_DIR) + "/blocks.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        const pid_t server = StartServerUntilPainted(c.renderer, c.task);
        ASSERT_GT(server, 0);
        const std::vector<pid_t> renderers = ChildrenOf(server);
        ASSERT_EQ(renderers.size(), 1u);
        const pid_t renderer = renderers[0];
        std::string region;
        for (const std::string& argument : testing_support::CommandLine(renderer))
            if (argument.starts_with("--regionname=")) region = argument.substr(13);
        ASSERT_FALSE(region.empty());

        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        EXPECT_TRUE(Eventually([&] { return LiveGroupMembers(renderer).empty(); }, 20s))
            << LiveGroupMembers(renderer).size() << " left of the renderer's group";

        // The names went once the renderer had painted, the event's once the element held it.
        for (const std::string& name :
             {region, region + ".lock", "sem.quenvar-fake-server-" + std::to_string(server)})
            EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name)) << name;
        // What a killed server cannot clean up: the zombies that came to us.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}

}  // namespace
