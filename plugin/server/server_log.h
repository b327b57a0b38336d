#pragma once

// The standard error of a server that hosts start: a log of its own. One server serves every host of its
// user, so what it writes (its own lines, a copy of each element's, its renderers' notes about themselves)
// belongs on none of their terminals, and a host's file is never written at an offset that host has
// since moved away from. The log is appended to; once it would grow past its bound it becomes LOG.1
// (replacing the one before) and a fresh log begins, so the two together never hold more than twice the
// bound. Everything written to the descriptor, by this process or by the programs it starts (which
// inherit it), passes through a pipe that one thread of the log reads: the bound holds whoever writes.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <thread>

#include "platform/kernel/unique_fd.h"

namespace server {

class ServerLog {
public:
    static constexpr std::uintmax_t kBound = 4 * 1024 * 1024;

    // Makes `path` what `fd` writes to (standard error by default). Throws std::system_error when the
    // log cannot be opened; `fd` is then left as it was.
    explicit ServerLog(std::filesystem::path path, std::uintmax_t bound = kBound, int fd = 2);
    // `fd` writes to /dev/null from here on; what was written before is in the log.
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    // Where the server started by activation logs: Quenvar.log in the user's endpoint folder.
    static std::filesystem::path DefaultPath();

private:
    void Run();
    // Writes what was read, first making a fresh log when it would pass the bound.
    void Keep(const char* bytes, std::size_t size);
    void Open();

    const std::filesystem::path m_path;
    const std::uintmax_t m_bound;
    const int m_fd;
    platform::UniqueFd m_file;
    std::uintmax_t m_size = 0;
    platform::UniqueFd m_reader;
    platform::UniqueFd m_stop;  // an eventfd: the log ends once the pipe holds nothing more
    std::thread m_thread;
};

// One line of the server's own, "Quenvar: LINE", written to its standard error (the log, when hosts
// started it) with one write, so that lines of its threads never interleave.
void SayLine(std::string_view line);

}  // namespace server
