/*
 * Turns the page counts in a process's statm into bytes.
 */
#include "platform/kernel/process_memory.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace platform {

std::int64_t ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::int64_t size = 0, resident = 0;
    // Extraction also fails when the open did, as for a process already gone.
    if (!(statm >> size >> resident)) return -1;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace platform
