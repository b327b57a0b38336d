#pragma once

// The run encoded into a file by ffmpeg (--out): the pictures as raw B, G, R, A with straight alpha, one per
// tick, piped into an ffmpeg of our own at the run's rate, given as the exact fraction, which writes the
// container and codec the file's name asks for (encoded_format.h). ffmpeg lives as long as this output, in
// a process group of its own that the kernel ends with titlehost's process. What it says of a failure is
// kept, and its last line is the output's error.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "host/basics/frame_rate.h"
#include "host/titlehost/output_stream.h"
#include "host/titlehost/raw_output.h"
#include "host/titlehost/run_loop.h"
#include "platform/kernel/process.h"
#include "platform/kernel/unique_fd.h"

namespace host {

class EncoderOutput final : public PictureOutput {
public:
    // Starts ffmpeg; throws OutputError when it cannot be found or started, or `file` has no known ending.
    EncoderOutput(const std::string& file, std::int32_t width, std::int32_t height, FrameRate rate);
    ~EncoderOutput() override;
    EncoderOutput(const EncoderOutput&) = delete;
    EncoderOutput& operator=(const EncoderOutput&) = delete;

    void OnTick(const TickReport& report) override;
    // Ends the stream and waits for ffmpeg to write the file's end; throws OutputError with ffmpeg's line
    // when it failed.
    void Finish(const RunStats& stats) override;

    // From any thread: a write that waits for ffmpeg gives up, and ffmpeg is ended.
    void Abandon();

private:
    // "ffmpeg could not write FILE: LAST LINE".
    std::string Failure(const std::string& how) const;

    // Ends the stream into ffmpeg, under m_mutex, so that Abandon never meets a stream going away.
    void CloseStream();

    const std::string m_file;
    std::mutex m_mutex;  // m_stream, between the writer and Abandon
    std::atomic<bool> m_abandoned{false};
    platform::UniqueFd m_said;  // ffmpeg's standard output and error, read after it ended
    platform::UniqueFd m_pipe;  // the write end of ffmpeg's input
    std::optional<AbandonableOutput> m_stream;
    std::optional<std::ostream> m_out;
    std::optional<RawOutput> m_raw;
    platform::Process m_ffmpeg;
};

}  // namespace host
