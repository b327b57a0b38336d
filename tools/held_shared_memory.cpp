/*
 * Finds the /dev/shm names that given processes hold by matching file identities, since the
 * kernel's lock table gives a device and inode but no path. FlockedFiles collects these pairs for
 * the pids asked about, and SharedMemoryHeldBy keeps each directory entry whose own pair is among
 * them.
 */
#include "tools/held_shared_memory.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace tools {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// "1: FLOCK  ADVISORY  READ  4711 00:1a:12345 0 EOF" (a waiter's line has "->" before the kind).
std::set<FileId> FlockedFiles(const std::vector<pid_t>& pids) {
    std::set<FileId> files;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        const auto kind = std::find(words.begin(), words.end(), "FLOCK");
        if (kind == words.end() || words.end() - kind < 5) continue;
        // Positions count from the word FLOCK, so a leading "->" shifts nothing. In the line
        // above, kind[3] is 4711 and kind[4] is 00:1a:12345: major 0, minor 26 (both hexadecimal),
        // inode 12345 (decimal).
        const pid_t pid = static_cast<pid_t>(std::stol(kind[3]));
        if (std::find(pids.begin(), pids.end(), pid) == pids.end()) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(kind[4].c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        files.emplace(makedev(major, minor), static_cast<ino_t>(inode));
    }
    return files;
}

}  // namespace

// A flock goes when its holder ends, so ask while the processes still live, as EndEverything does
// before its first signal.
std::vector<std::string> SharedMemoryHeldBy(const std::vector<pid_t>& pids) {
    const std::set<FileId> held = FlockedFiles(pids);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) == 0 && held.contains({status.st_dev, status.st_ino}))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

}  // namespace tools
