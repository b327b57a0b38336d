#pragma once

// Standard output as the video outputs write it. A write that waits for a reader (a player paused, an
// encoder that stopped reading) can be given up from another thread, so the end of a run never waits for
// such a reader for good.

#include <ostream>
#include <streambuf>

namespace host {

class AbandonableOutput final : public std::streambuf {
public:
    // Makes `fd` non-blocking while this lives; its flags are put back at the end.
    explicit AbandonableOutput(int fd);
    ~AbandonableOutput() override;
    AbandonableOutput(const AbandonableOutput&) = delete;
    AbandonableOutput& operator=(const AbandonableOutput&) = delete;

    // From any thread: the write in progress and every later one fail with errno ECANCELED.
    void Abandon();

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int_type overflow(int_type c) override;

private:
    const int m_fd;
    const int m_flags;  // of m_fd, as found
    const int m_wake;   // an eventfd that Abandon signals
};

// Flushes `out`; throws OutputClosed when its reader has gone away, OutputError when it fails otherwise.
void FlushOrThrow(std::ostream& out);

}  // namespace host
