#pragma once

// The page's actions as an operator sends them while the run goes on (--commands FILE, "-" for standard
// input): action lines without a time, read on a thread of their own as they arrive and handed to the
// host's clock, which asks them of the page at its next tick. Blank lines and lines starting with '#' are
// skipped; a line that is no action is said in one line and skipped. The end of the input ends the
// reading, not the run.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/basics/host_action.h"
#include "platform/kernel/unique_fd.h"

namespace host {

class CommandReader {
public:
    using Say = std::function<void(const std::string& line)>;

    // The most one line may hold: the element takes texts of at most 1 MiB.
    static constexpr std::size_t kMaxLine = std::size_t{2} << 20;

    // Opens `path` ("-": standard input) for reading; throws std::runtime_error with the reason.
    static platform::UniqueFd Open(const std::string& path);

    // `origin` names the input in what is said of its lines ("--commands cues.txt").
    CommandReader(platform::UniqueFd input, std::string origin, Say say);
    ~CommandReader();
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

    // The actions that arrived since the last call, in order.
    std::vector<HostAction> Take();

private:
    void Read();
    void TakeLine(std::string line);

    const platform::UniqueFd m_input;
    const std::string m_origin;
    const Say m_say;
    platform::UniqueFd m_wakeRead;
    platform::UniqueFd m_wakeWrite;  // written to once: the reading ends
    std::size_t m_lineNumber = 0;    // the reading thread's
    std::mutex m_mutex;
    std::vector<HostAction> m_arrived;
    std::thread m_thread;
};

}  // namespace host
