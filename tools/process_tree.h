#pragma once

// A process and everything it started, read from /proc: the renderer runs as a browser process with
// helper processes below it, and both ending it and measuring it must see all of them.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::uint64_t cpuTicks = 0;  // user + system time, in clock ticks
};

// `root` and all its descendants as they are now, parents before their children; empty when `root` is
// gone. Processes that end during the scan are left out.
std::vector<ProcessStat> ProcessTree(pid_t root);

struct ThreadStat {
    pid_t tid = 0;
    std::string name;  // as the kernel keeps it: at most 15 characters
    std::uint64_t cpuTicks = 0;
};

// The threads of one process as they are now; empty when it is gone.
std::vector<ThreadStat> ThreadsOf(pid_t pid);

// What a process is: the value of its "--type=" switch for the browser engine's helpers ("renderer",
// "zygote", "utility", ...), else its program's file name; empty when it is gone.
std::string ProcessKind(pid_t pid);

// Waits (at most 15 s) until this process has no descendants left, so that what one measurement started
// and ended in the background cannot count in the next. `reap`: this process is a subreaper, and reaps
// what ends below it meanwhile.
void AwaitNoDescendants(bool reap = false);

// The proportional set size of one process in KiB, or nothing when it is gone or unreadable.
std::optional<std::uint64_t> ProportionalSetKib(pid_t pid);

}  // namespace tools
