/*
 * Turns the text under /proc into records of processes and threads. ReadStatFile splits a stat
 * line into the name and the fields after it, for both ReadStat (a process) and ThreadsOf (each of
 * its tasks). ProcessTree scans all processes once and then links them by parent, and
 * AwaitNoDescendants repeats that scan until this process stands alone or the tries run out.
 * Nothing is kept between calls, so two results may differ as processes come and go.
 */
#include "tools/process_tree.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

// The fields of a /proc stat file: the command name, and a stream at the first field after it.
std::optional<std::pair<std::string, std::istringstream>> ReadStatFile(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    // A process can end between the listing of its folder and this read; the failed read then
    // makes the callers skip it.
    if (!std::getline(file, line)) return std::nullopt;
    // The command name may hold blanks and parentheses; the numeric fields start after the last ')'.
    const std::size_t nameStart = line.find('(');
    const std::size_t nameEnd = line.rfind(')');
    if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart)
        return std::nullopt;
    // "4711 (Web Content) S 1 4711 ..." gives "Web Content" and a stream that starts at S, which
    // is field 3.
    return std::make_pair(line.substr(nameStart + 1, nameEnd - nameStart - 1),
                          std::istringstream(line.substr(nameEnd + 1)));
}

std::optional<ProcessStat> ReadStat(pid_t pid) {
    auto stat = ReadStatFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    std::istringstream& fields = stat->second;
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
    // A failed extraction leaves the stream failed, so this one check covers every field read
    // above.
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
        // /proc also holds entries that are not processes, such as "meminfo"; those of processes
        // start with a digit.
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
    // The list is its own queue: children are appended while it is walked, which puts parents
    // first. If 10 started 11 and 12, and 11 started 13, it ends as 10, 11, 12, 13 (siblings in
    // scan order). It goes by index because push_back may move the elements and would invalidate
    // an iterator.
    for (std::size_t next = 0; next < tree.size(); ++next) {
        const auto [first, last] = byParent.equal_range(tree[next].pid);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

std::vector<ThreadStat> ThreadsOf(pid_t pid) {
    std::vector<ThreadStat> threads;
    std::error_code error;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string tid = entry.path().filename().string();
        auto stat = ReadStatFile(folder + "/" + tid + "/stat");
        if (!stat) continue;
        std::istringstream& fields = stat->second;
        // Fields 3 to 13, then user and system time (as for a process).
        std::string skipped;
        for (int k = 0; k < 11; ++k) fields >> skipped;
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        fields >> user >> system;
        if (!fields) continue;
        threads.push_back(
            {static_cast<pid_t>(std::strtol(tid.c_str(), nullptr, 10)), stat->first, user + system});
    }
    return threads;
}

std::string ProcessKind(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
    // A process that sets its own title may hold all its arguments in one, separated by blanks.
    if (arguments.size() == 1 && arguments[0].find(" --") != std::string::npos) {
        // Split at blanks, a title such as "/opt/engine --type=utility --lang=en" yields
        // "--type=utility" as a word of its own, which the search below can find.
        std::istringstream words(arguments[0]);
        arguments.clear();
        for (std::string word; words >> word;) arguments.push_back(word);
    }
    for (const std::string& argument : arguments)
        if (argument.starts_with("--type=")) return argument.substr(7);
    return arguments.empty() ? std::string() : std::filesystem::path(arguments[0]).filename().string();
}

void AwaitNoDescendants(bool reap) {
    // The tree includes this process itself, so a size of 1 means no descendants. 1500 pauses of
    // 10 ms add up to 15 s.
    for (int tries = 0; tries < 1500 && ProcessTree(getpid()).size() > 1; ++tries) {
        // An ended child stays in /proc, and so in the tree, until its parent waits for it. This
        // takes the exit status of any child, so with `reap` no other code can still collect one.
        if (reap)
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

std::optional<std::uint64_t> ProportionalSetKib(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    // The key must match whole, so "Pss_Anon:" does not count; "Pss: 1234 kB" returns 1234. The
    // rest of every other line is dropped so that the next word read is again the start of a line.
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
