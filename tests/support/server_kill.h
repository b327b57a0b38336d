#pragma once

// A renderer never outlives the server that started it: the fake server with one element on air, killed,
// must take its renderer and the renderer's helpers with it. The test's process makes itself the reaper
// of orphans, so that it sees them end: a test program of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tests/support/read_line.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/scoped_environment.h"

namespace testing_support {

// Starts the fake server with the renderer and the task and waits for its first picture; null when it
// does not paint within a minute.
inline std::unique_ptr<ChildProcess> StartServerUntilPainted(const char* renderer, const std::string& task) {
    const ScopedEnvironmentValue rendererPath("QUENVAR_RENDERER", renderer);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
    ChildStreams streams;
    streams.output = out[1];
    auto server = std::make_unique<ChildProcess>(std::vector<std::string>{FAKE_SERVER_PATH, task}, streams);
    close(out[1]);
    const bool painted = server->Started() && ReadLineWithin(out[0], std::chrono::seconds(60)) == "painted";
    close(out[0]);
    return painted ? std::move(server) : nullptr;
}

inline void ExpectKillingTheServerEndsItsRenderer(const char* renderer, const std::string& task) {
    // Orphans come to this process, so that it can see them end and reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::unique_ptr<ChildProcess> server = StartServerUntilPainted(renderer, task);
    ASSERT_TRUE(server);
    const std::vector<RendererSeen> renderers = RenderersOf(server->Pid());
    ASSERT_EQ(renderers.size(), 1u);
    const pid_t rendererPid = renderers[0].pid;
    // The engine's processes: in the renderer's group, or (a browser shell) in a group of their own.
    std::vector<pid_t> tree = Descendants(rendererPid);
    tree.push_back(rendererPid);

    server->Kill();
    EXPECT_TRUE(Eventually([&] { return LiveGroupMembers(rendererPid).empty(); }, std::chrono::seconds(20)))
        << LiveGroupMembers(rendererPid).size() << " left of the renderer's group";
    EXPECT_TRUE(Eventually([&] { return StillRunning(tree).empty(); }, std::chrono::seconds(20)))
        << StillRunning(tree).size() << " left of the renderer's " << tree.size() << " processes";

    // What a killed server cannot clean up: the zombies that came to us.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

}  // namespace testing_support
