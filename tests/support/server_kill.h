#pragma once

// A renderer never outlives the server that started it: the fake server with one element on air, killed,
// must take its renderer, the renderer's helpers and every name in /dev/shm with it. The test's process
// makes itself the reaper of orphans, so that it sees them end: a test program of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/processes.h"
#include "tests/support/read_line.h"

extern char** environ;

namespace testing_support {

// Starts the fake server with the renderer and the task and waits for its first picture; its pid, or -1.
inline pid_t StartServerUntilPainted(const char* renderer, const std::string& task) {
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
    if (error != 0) {
        close(out[0]);
        return -1;
    }
    const bool painted = ReadLineWithin(out[0], std::chrono::seconds(60)) == "painted";
    close(out[0]);
    if (!painted) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

inline void ExpectKillingTheServerLeavesNothing(const char* renderer, const std::string& task) {
    // Orphans come to this process, so that it can see them end and reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t server = StartServerUntilPainted(renderer, task);
    ASSERT_GT(server, 0);
    const std::vector<pid_t> renderers = ChildrenOf(server);
    ASSERT_EQ(renderers.size(), 1u);
    const pid_t rendererPid = renderers[0];
    std::string region;
    for (const std::string& argument : CommandLine(rendererPid))
        if (argument.starts_with("--regionname=")) region = argument.substr(13);
    ASSERT_FALSE(region.empty());

    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_TRUE(Eventually([&] { return LiveGroupMembers(rendererPid).empty(); }, std::chrono::seconds(20)))
        << LiveGroupMembers(rendererPid).size() << " left of the renderer's group";

    // The names went once the renderer had painted, the event's once the element held it.
    for (const std::string& name :
         {region, region + ".lock", "sem.quenvar-fake-server-" + std::to_string(server)})
        EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name)) << name;
    // What a killed server cannot clean up: the zombies that came to us.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace testing_support
