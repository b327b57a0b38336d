#pragma once

// Looking at processes from the outside, as /proc shows them: whose child a process is, its group, whether
// it is still there (a zombie counts as there: it was not reaped), and waiting for a state to come.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ProcessInfo {
    pid_t pid = 0;
    char state = '?';
    pid_t parent = 0;
    pid_t group = 0;
};

inline std::optional<ProcessInfo> ReadProcess(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The name between the parentheses may hold blanks and parentheses of its own.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(end + 1));
    ProcessInfo info;
    info.pid = pid;
    rest >> info.state >> info.parent >> info.group;
    return info;
}

inline std::vector<ProcessInfo> AllProcesses() {
    std::vector<ProcessInfo> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto info = ReadProcess(std::stoi(name))) all.push_back(*info);
    }
    return all;
}

// Children of `parent`, zombies included.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const ProcessInfo& info : AllProcesses())
        if (info.parent == parent) children.push_back(info.pid);
    return children;
}

// Every process below `root`, however deep, zombies included.
inline std::vector<pid_t> Descendants(pid_t root) {
    const std::vector<ProcessInfo> all = AllProcesses();
    std::vector<pid_t> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcessInfo& info : all)
            if (info.parent == parent) {
                found.push_back(info.pid);
                parents.push_back(info.pid);
            }
    }
    return found;
}

// Those of `pids` that still run (neither gone nor a zombie).
inline std::vector<pid_t> StillRunning(const std::vector<pid_t>& pids) {
    std::vector<pid_t> running;
    for (const pid_t pid : pids)
        if (const auto info = ReadProcess(pid); info && info->state != 'Z') running.push_back(pid);
    return running;
}

// Live members of a process group (zombies are dead, whoever has yet to reap them).
inline std::vector<pid_t> LiveGroupMembers(pid_t group) {
    std::vector<pid_t> members;
    for (const ProcessInfo& info : AllProcesses())
        if (info.group == group && info.state != 'Z') members.push_back(info.pid);
    return members;
}

// No process of that id, not even a zombie.
inline bool Gone(pid_t pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

inline std::vector<std::string> CommandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

// Whether the process has a handler of its own for `signal` (SigCgt in its status).
inline bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// Polls `condition` until it holds or `timeout` has passed; the result is the last answer. For states that
// come by themselves (a killed process being reaped), never for measuring time.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testing_support
