/*
 * Reads action lines from a descriptor on a thread of its own, cuts them at newlines, parses them
 * and passes the actions to m_queue. One thread does it all, so a queue that waits holds up the
 * reading too. The destructor has two waits to end: the stop token serves the one in m_queue, and
 * a pipe that poll watches beside the input serves the other.
 */
#include "host/titlehost/command_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <variant>

namespace host {

platform::UniqueFd CommandReader::Open(const std::string& path) {
    // Standard input is duplicated, so that closing the returned descriptor leaves descriptor 0
    // open.
    platform::UniqueFd input(path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                         : open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input) {
        std::string reason = "cannot read ";
        reason.append(path == "-" ? "standard input" : path).append(": ").append(std::strerror(errno));
        throw std::runtime_error(reason);
    }
    return input;
}

CommandReader::CommandReader(platform::UniqueFd input, std::string origin, Say say, Queue queue)
    : m_input(std::move(input)),
      m_origin(std::move(origin)),
      m_say(std::move(say)),
      m_queue(std::move(queue)) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ").append(std::strerror(errno)));
    m_wakeRead.Reset(ends[0]);
    m_wakeWrite.Reset(ends[1]);
    // Started last, because Read uses the pipe and the callbacks at once.
    m_thread = std::jthread([this](std::stop_token stop) { Read(stop); });
}

CommandReader::~CommandReader() {
    // The stop ends a wait for room in the queue; the byte ends a wait for input.
    m_thread.request_stop();
    const char wake = 0;
    [[maybe_unused]] const auto written = write(m_wakeWrite.Get(), &wake, 1);
    m_thread.join();
}

void CommandReader::Read(std::stop_token stop) {
    std::string pending;
    bool overlong = false;  // the line read now went past kMaxLine: the rest of it is dropped
    char buffer[65536];
    for (;;) {
        pollfd watched[2] = {{m_input.Get(), POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the input, so a stop wins over bytes still to be read, and an
        // unfinished line is dropped.
        if (watched[1].revents != 0) return;
        const ssize_t got = read(m_input.Get(), buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        for (const char c : std::string_view(buffer, static_cast<std::size_t>(got))) {
            if (c == '\n') {
                if (!overlong) TakeLine(std::exchange(pending, {}), stop);
                overlong = false;
            } else if (!overlong && pending.size() < kMaxLine) {
                pending.push_back(c);
            } else if (!overlong) {
                // A line of exactly 2,097,152 bytes still passes; one byte more lands here. It is
                // counted here because TakeLine, which counts the other lines, does not get it.
                overlong = true;
                pending.clear();
                m_say(m_origin + " line " + std::to_string(++m_lineNumber) + ": longer than 2 MiB, skipped");
            }
        }
    }
    // A last line without its newline counts as well.
    if (!overlong && !pending.empty()) TakeLine(std::move(pending), stop);
}

void CommandReader::TakeLine(std::string line, std::stop_token stop) {
    ++m_lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipped only after being counted, so that the numbers said match the input's own lines.
    if (line.find_first_not_of(" \t") == std::string::npos || line.front() == '#') return;
    std::variant<frame::PageAction, std::string> parsed = frame::ParseActionLine(line);
    std::string problem;
    if (std::string* refused = std::get_if<std::string>(&parsed))
        problem = std::move(*refused);
    else
        problem = m_queue(std::move(std::get<frame::PageAction>(parsed)), stop);
    // Once a stop is requested, an action left unqueued is no fault of its line, so nothing is
    // said.
    if (!problem.empty() && !stop.stop_requested())
        m_say(m_origin + " line " + std::to_string(m_lineNumber) + ": " + problem + ", skipped");
}

}  // namespace host
