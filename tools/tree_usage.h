#pragma once

// CPU time (and, on request, memory) of a process tree whose members come and go: each process's CPU
// counts from the first sample, or from zero when it was started later.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace tools {

class TreeUsage {
public:
    explicit TreeUsage(pid_t root);

    // Takes the tree's CPU times now. With `readMemory` it also returns the tree's proportional set size
    // in KiB, read in the same walk; without it, 0 (reading smaps costs time inside the measurement).
    std::uint64_t Sample(bool readMemory = true);
    double Seconds() const;
    std::size_t Processes() const { return m_latest.size(); }

private:
    pid_t m_root;
    std::map<pid_t, std::uint64_t> m_start;
    std::map<pid_t, std::uint64_t> m_latest;
};

}  // namespace tools
