#pragma once

// CPU time of a process tree by thread group: the threads of one name in processes of one kind (the
// browser engine's page processes' compositor threads, its main thread, ...), so that a benchmark can say
// where the time goes. Threads that start later count from zero; threads that end before the last sample
// are not counted.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class ThreadGroupUsage {
public:
    explicit ThreadGroupUsage(pid_t root);

    void Sample();
    // CPU seconds of each group between the first and the last sample, largest first. A group is named
    // "kind/thread" (ProcessKind, then the thread's name).
    std::vector<std::pair<std::string, double>> Groups() const;

private:
    struct Thread {
        std::string group;
        std::uint64_t start = 0;
        std::uint64_t latest = 0;
    };
    void Read(bool first);

    pid_t m_root;
    std::map<std::pair<pid_t, pid_t>, Thread> m_threads;
};

}  // namespace tools
