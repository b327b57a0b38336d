/*
 * Keeps a start and a latest tick count per process and sums the differences; a process that has
 * ended keeps its last reading in the total.
 */
#include "tools/tree_usage.h"

#include <unistd.h>

#include "tools/process_tree.h"

namespace tools {

TreeUsage::TreeUsage(pid_t root) : m_root(root) {
    for (const ProcessStat& process : ProcessTree(root)) m_start[process.pid] = process.cpuTicks;
}

std::uint64_t TreeUsage::Sample(bool readMemory) {
    std::uint64_t pssKib = 0;
    for (const ProcessStat& process : ProcessTree(m_root)) {
        // Leaves an existing start alone, and guarantees the entry that Seconds() looks up with
        // at().
        m_start.try_emplace(process.pid, 0);
        m_latest[process.pid] = process.cpuTicks;
        if (readMemory) pssKib += ProportionalSetKib(process.pid).value_or(0);
    }
    return pssKib;
}

double TreeUsage::Seconds() const {
    std::uint64_t ticks = 0;
    for (const auto& [pid, latest] : m_latest) ticks += latest - m_start.at(pid);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace tools
