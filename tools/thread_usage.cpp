/*
 * Walks the process tree at construction and at each sample, keeping a first and a latest tick
 * count per thread, and sums the differences by group on request. A thread that has gone keeps its
 * last reading.
 */
#include "tools/thread_usage.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "tools/process_tree.h"

namespace tools {

ThreadGroupUsage::ThreadGroupUsage(pid_t root) : m_root(root) {
    Read(true);
}

void ThreadGroupUsage::Sample() {
    Read(false);
}

void ThreadGroupUsage::Read(bool first) {
    const std::vector<ProcessStat> tree = ProcessTree(m_root);
    std::set<pid_t> parents;
    // Collected before the main loop, as a child may come later in the list than its parent.
    for (const ProcessStat& process : tree) parents.insert(process.parent);
    for (const ProcessStat& process : tree) {
        std::string kind = ProcessKind(process.pid);
        // The engine's page processes are forked from its zygote and keep its command line: they are the
        // zygotes without children.
        if (kind == "zygote" && !parents.contains(process.pid)) kind = "page";
        for (const ThreadStat& thread : ThreadsOf(process.pid)) {
            auto [entry, added] = m_threads.try_emplace({process.pid, thread.tid});
            if (added) {
                entry->second.group = kind + "/" + thread.name;
                // A thread at 500 ticks at construction and 530 now counts 30; one first seen
                // later at 30 also counts 30. Start and group stay as first set.
                entry->second.start = first ? thread.cpuTicks : 0;
            }
            entry->second.latest = thread.cpuTicks;
        }
    }
}

std::vector<std::pair<std::string, double>> ThreadGroupUsage::Groups() const {
    std::map<std::string, std::uint64_t> ticks;
    for (const auto& [id, thread] : m_threads) ticks[thread.group] += thread.latest - thread.start;
    std::vector<std::pair<std::string, double>> groups;
    const auto perSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    // Idle groups are left out. At 100 ticks a second, 250 ticks become 2.5 seconds.
    for (const auto& [group, count] : ticks)
        if (count > 0) groups.emplace_back(group, static_cast<double>(count) / perSecond);
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return groups;
}

}  // namespace tools
