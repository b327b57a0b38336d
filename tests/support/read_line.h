#pragma once

// Reading a line a child writes to a pipe without waiting for good when the child never writes it.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace testing_support {

// The next line from `fd` without its newline; nothing when the writer ends, or `timeout` passes, first.
inline std::optional<std::string> ReadLineWithin(int fd, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char byte = 0;
        if (read(fd, &byte, 1) != 1) return std::nullopt;
        if (byte == '\n') return line;
        line.push_back(byte);
    }
}

}  // namespace testing_support
