#include "tools/end_on_signals.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/kernel/stop_signals.h"
#include "tools/held_shared_memory.h"
#include "tools/process_tree.h"

namespace tools {

namespace {

// How long what was asked to end (a host ends its element, a server its elements) may take before it is
// killed.
constexpr auto kEndTime = std::chrono::seconds(3);

std::vector<pid_t> Descendants() {
    std::vector<pid_t> pids;
    for (const ProcessStat& process : ProcessTree(getpid()))
        if (process.pid != getpid()) pids.push_back(process.pid);
    return pids;
}

void ReapWhatEnded() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

[[noreturn]] void EndEverything(const std::string& name, int signal) {
    std::fprintf(stderr, "%s: stopped by %s: ending what it started\n", name.c_str(), strsignal(signal));
    std::vector<pid_t> tree = Descendants();
    tree.push_back(getpid());
    const std::vector<std::string> names = SharedMemoryHeldBy(tree);
    // Asked first, so that each ends in order (a host's element, a server's renderers); what has not ended
    // by then is killed, groups and all.
    for (const pid_t pid : Descendants()) kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kEndTime;
    while (!Descendants().empty() && std::chrono::steady_clock::now() < deadline) {
        ReapWhatEnded();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Again until none is left: the benchmark's own threads go on meanwhile and may start another.
    for (std::vector<pid_t> left = Descendants(); !left.empty(); left = Descendants()) {
        for (const pid_t pid : left) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        ReapWhatEnded();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const std::string& held : names) shm_unlink(("/" + held).c_str());
    std::fflush(stderr);
    _exit(128 + signal);
}

}  // namespace

void EndOnSignals(std::string name) {
    // Orphans of what it started (a renderer's helpers) come to this process, which can then end them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : platform::kStopSignals) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([name = std::move(name), signals] {
        int signal = 0;
        while (sigwait(&signals, &signal) != 0) {
        }
        EndEverything(name, signal);
    }).detach();
}

}  // namespace tools
