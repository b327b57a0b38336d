// A benchmark stopped by Ctrl-C or SIGTERM while it measures ends everything it started (renderers,
// servers, and their helpers, in process groups of their own that a terminal's Ctrl-C does not reach)
// and the names in /dev/shm that it and they held. BENCH_PROGRAM and BENCH_ARGUMENTS say which benchmark.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tools/held_shared_memory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

std::vector<std::string> BenchCommand() {
    std::vector<std::string> command{BENCH_PROGRAM};
    const char* engine = std::getenv("VITREL_ENGINE");
    for (std::string argument : std::vector<std::string>{BENCH_ARGUMENTS})
        command.push_back(argument == "ENGINE" ? (engine ? engine : "chromium") : argument);
    return command;
}

bool Alive(pid_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(BenchEnd, ASignalEndsTheBenchmarkWithEverythingItStartedAndTheNamesTheyHeld) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        ChildProcess bench(BenchCommand());
        const pid_t pid = bench.Pid();
        // Until what it measures runs below it; the names held then (a renderer's region, where its
        // creator keeps the name) must go with it.
        std::vector<pid_t> tree;
        for (const auto end = std::chrono::steady_clock::now() + 60s;
             tree.empty() && std::chrono::steady_clock::now() < end;
             tree = testing_support::Descendants(bench.Pid()))
            std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(tree.empty());
        std::this_thread::sleep_for(2s);
        tree = testing_support::Descendants(bench.Pid());
        std::vector<pid_t> holders = tree;
        holders.push_back(bench.Pid());
        const std::vector<std::string> names = tools::SharedMemoryHeldBy(holders);
        bench.Signal(signal);
        EXPECT_EQ(bench.WaitForExit(10s), 128 + signal);
        for (const pid_t pid : tree) EXPECT_FALSE(Alive(pid)) << "process " << pid;
        for (const std::string& name : names)
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/dev/shm") / name)) << name;
        // Nor a name of its own making (an event a host names after its process). Appended: GCC's -O3
        // sees an overlap in a string made with + from a literal that cannot happen.
        std::string ownEnd = "-";
        ownEnd += std::to_string(pid);
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            EXPECT_FALSE(entry.path().filename().string().ends_with(ownEnd)) << entry.path();
    }
}

}  // namespace
