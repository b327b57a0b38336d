#pragma once

// A started program that is ours for as long as this object holds it: started without a shell, ended
// with everything in its process group, reaped so that it never lingers as a zombie, and killed by the
// kernel when our process ends, however it ends.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/unique_fd.h"

namespace platform {

// How a program ended.
struct ExitStatus {
    enum class Kind { kExited, kSignalled, kUnknown };
    Kind kind = Kind::kUnknown;
    int value = 0;  // the exit code, or the number of the signal that ended it

    // "exited with code 3", "was killed by signal 9 (SIGKILL)", "ended" (nothing known).
    std::string Describe() const;
    bool operator==(const ExitStatus&) const = default;
};

class Process {
public:
    // Starts arguments[0] (a path; nothing is searched) with the arguments, in a process group of its own,
    // with standard input from /dev/null, our standard output and error, our environment, default signal
    // handling and none of our other descriptors. Returns once the program runs; throws std::system_error
    // with the errno of a start that failed (ENOENT, EACCES, ENOEXEC...).
    static Process Start(const std::vector<std::string>& arguments);
    // The same with standard input from a stream socket whose other end, non-blocking, becomes `input`:
    // the program reads what is written to `input` and may answer by writing to its standard input.
    static Process Start(const std::vector<std::string>& arguments, UniqueFd& input);
    // The same with `passed` as the program's descriptors 3, 4, ... (ours stay open); `quiet` sends its
    // standard output and error to /dev/null.
    static Process Start(const std::vector<std::string>& arguments, const std::vector<int>& passed,
                         bool quiet);
    // The same with standard output and error written to `output` (a file the caller reads afterwards).
    static Process Start(const std::vector<std::string>& arguments, const std::vector<int>& passed,
                         int output);

    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Terminate(); }

    // The process id, or -1 once terminated.
    pid_t Id() const { return m_pid; }

    // Kills the process and every process of its group with SIGKILL. Does not wait for them: the process
    // is reaped in the background as soon as it has ended. Idempotent.
    void Terminate() noexcept;

    // When the program has ended by itself: kills what is left of its group, reaps it at once and says
    // how it ended; the object then holds nothing. Nothing while it runs, or when none is held. Never
    // waits.
    std::optional<ExitStatus> Ended() noexcept;

private:
    explicit Process(pid_t pid) : m_pid(pid) {}

    pid_t m_pid = -1;
};

}  // namespace platform
