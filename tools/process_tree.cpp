#include "tools/process_tree.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>

namespace tools {

namespace {

std::optional<ProcessStat> ReadStat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name may hold blanks and parentheses; the numeric fields start after the last ')'.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    long long parent = 0;
    long long group = 0;
    fields >> state >> parent >> group;
    // Fields 6 to 13 (session to the children's major faults) are not needed; 14 and 15 are user and
    // system time.
    std::string skipped;
    for (int k = 0; k < 8; ++k) fields >> skipped;
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    fields >> user >> system;
    if (!fields) return std::nullopt;
    return ProcessStat{pid, static_cast<pid_t>(parent), static_cast<pid_t>(group), user + system};
}

}  // namespace

std::vector<ProcessStat> ProcessTree(pid_t root) {
    std::multimap<pid_t, ProcessStat> byParent;
    std::optional<ProcessStat> rootStat;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const auto pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        const std::optional<ProcessStat> stat = ReadStat(pid);
        if (!stat) continue;
        if (pid == root) rootStat = stat;
        byParent.emplace(stat->parent, *stat);
    }
    std::vector<ProcessStat> tree;
    if (!rootStat) return tree;
    tree.push_back(*rootStat);
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = byParent.equal_range(tree[next].pid);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

std::optional<std::uint64_t> ProportionalSetKib(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    while (file >> key) {
        if (key == "Pss:") {
            std::uint64_t kib = 0;
            if (file >> kib) return kib;
            return std::nullopt;
        }
        file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

}  // namespace tools
