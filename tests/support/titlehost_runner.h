#pragma once

// titlehost as a user runs it, with standard output and error in files; killed when the test ends.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// titlehost with standard output and error in files; killed when the test ends.
class Titlehost {
public:
    // Standard output: a file; a pipe whose reader has gone; a pipe whose reader never reads.
    enum class Out { kFile, kClosedPipe, kStuckPipe };

    explicit Titlehost(std::vector<std::string> arguments, Out out = Out::kFile)
        : m_out(fs::temp_directory_path() / ("titlehost_out_" + Unique())),
          m_err(fs::temp_directory_path() / ("titlehost_err_" + Unique())) {
        arguments.insert(arguments.begin(), TITLEHOST_PATH);
        ChildStreams streams;
        streams.errorFile = m_err.string();
        int pipeEnds[2] = {-1, -1};
        if (out != Out::kFile && pipe2(pipeEnds, O_CLOEXEC) == 0)
            streams.output = pipeEnds[1];
        else
            streams.outputFile = m_out.string();
        m_child.emplace(std::move(arguments), streams);
        m_pid = m_child->Pid();
        // Nobody reads the pipe: the program's first write finds it broken, or, while the read end stays
        // open, the program's writes fill it and then wait for good.
        if (pipeEnds[1] >= 0) close(pipeEnds[1]);
        if (out == Out::kStuckPipe)
            m_stuckReader = pipeEnds[0];
        else if (pipeEnds[0] >= 0)
            close(pipeEnds[0]);
    }
    ~Titlehost() {
        m_child.reset();
        if (m_stuckReader >= 0) close(m_stuckReader);
        fs::remove(m_out);
        fs::remove(m_err);
    }

    // The exit code; -1 when it has not ended within a minute (a hang).
    int Wait() { return m_child->WaitForExit(std::chrono::minutes(1)).value_or(-1); }
    void Signal(int signal) { m_child->Signal(signal); }
    // The process's id, also once it has ended.
    pid_t Pid() const { return m_pid; }
    std::uintmax_t OutSize() const { return fs::exists(m_out) ? fs::file_size(m_out) : 0; }
    std::string Out() const { return ReadFile(m_out); }
    std::string Err() const { return ReadFile(m_err); }

private:
    static std::string Unique() {
        static int count = 0;
        return std::to_string(getpid()) + "_" + std::to_string(++count);
    }
    std::optional<ChildProcess> m_child;
    pid_t m_pid = -1;
    int m_stuckReader = -1;
    fs::path m_out;
    fs::path m_err;
};

}  // namespace testing_support
