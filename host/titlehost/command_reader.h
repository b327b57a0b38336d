#pragma once

// The page's actions as an operator sends them while the run goes on (--commands FILE, "-" for standard
// input): action lines without a time, read on a thread of their own as they arrive and queued for the
// page (see ActionSender) in their order; while the queue is full the reading waits, so that no line is
// lost however fast they come. Blank lines and lines starting with '#' are skipped; a line that is no
// action is said in one line and skipped. The end of the input ends the reading, not the run.

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "common/page_action.h"
#include "platform/kernel/unique_fd.h"

namespace host {

class CommandReader {
public:
    using Say = std::function<void(const std::string& line)>;
    // Queues an action, waiting while the queue is full; the reason it was not queued (`stop` was requested
    // first, or the source takes no actions), or empty.
    using Queue = std::function<std::string(frame::PageAction action, std::stop_token stop)>;

    // The most one line may hold: the element takes texts of at most 1 MiB.
    static constexpr std::size_t kMaxLine = std::size_t{2} << 20;

    // Opens `path` ("-": standard input) for reading; throws std::runtime_error with the reason.
    static platform::UniqueFd Open(const std::string& path);

    // `origin` names the input in what is said of its lines ("--commands cues.txt").
    CommandReader(platform::UniqueFd input, std::string origin, Say say, Queue queue);
    ~CommandReader();
    CommandReader(const CommandReader&) = delete;
    CommandReader& operator=(const CommandReader&) = delete;

private:
    void Read(std::stop_token stop);
    void TakeLine(std::string line, std::stop_token stop);

    const platform::UniqueFd m_input;
    const std::string m_origin;
    const Say m_say;
    const Queue m_queue;
    platform::UniqueFd m_wakeRead;
    platform::UniqueFd m_wakeWrite;  // written to once: the reading ends
    std::size_t m_lineNumber = 0;    // the reading thread's
    std::jthread m_thread;
};

}  // namespace host
