#include "host/titlehost/encoder_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "host/titlehost/encoded_format.h"
#include "tools/find_program.h"

namespace host {

namespace {

// The frames' way into ffmpeg: a descriptor of its own, so that its standard input stays /dev/null and a
// terminal's keys never reach it.
constexpr int kInputDescriptor = 3;

// What ffmpeg said last, one line.
std::string LastLine(int fd) {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
        // Only the end matters; the front of a long complaint goes.
        if (text.size() > 64 * 1024) text.erase(0, text.size() - 4096);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const std::size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

EncoderOutput::EncoderOutput(const std::string& file, std::int32_t width, std::int32_t height, FrameRate rate)
    : m_file(file) {
    const std::optional<EncodedFormat> format = EncodedFormatOf(file);
    if (!format) throw OutputError("--out " + file + ": " + kEncodedFormats);
    const std::optional<std::string> ffmpeg = tools::FindInPath("ffmpeg");
    if (!ffmpeg) throw OutputError("--out needs ffmpeg, which is not installed (scripts/setup installs it)");
    m_said.Reset(memfd_create("ffmpeg-said", MFD_CLOEXEC));
    int ends[2];
    if (!m_said || pipe2(ends, O_CLOEXEC) != 0)
        throw OutputError("--out " + file + ": " + std::generic_category().message(errno));
    platform::UniqueFd input(ends[0]);
    m_pipe.Reset(ends[1]);
    // Whole pictures per wake-up where the system allows it.
    fcntl(m_pipe.Get(), F_SETPIPE_SZ, 1 << 20);

    std::vector<std::string> arguments = {
        *ffmpeg,       "-hide_banner",
        "-nostdin",    "-nostats",
        "-loglevel",   "error",
        "-f",          "rawvideo",
        "-pix_fmt",    "bgra",
        "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate",  std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator),
        "-i",          "pipe:" + std::to_string(kInputDescriptor),
        "-c:v",        std::string(format->codec),
        "-pix_fmt",    std::string(format->pixelFormat)};
    arguments.insert(arguments.end(), format->options.begin(), format->options.end());
    // No version, no creation time: the same pictures give the same file.
    for (const char* option : {"-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact", "-y"})
        arguments.emplace_back(option);
    arguments.push_back(file);
    try {
        m_ffmpeg = platform::Process::Start(arguments, {input.Get()}, m_said.Get());
    } catch (const std::system_error& error) {
        throw OutputError("--out: " + std::string(error.what()));
    }
    m_stream.emplace(m_pipe.Get());
    m_out.emplace(&*m_stream);
    m_raw.emplace(*m_out, width, height, AlphaForm::kStraight);
}

EncoderOutput::~EncoderOutput() {
    CloseStream();
    m_ffmpeg.Terminate();
}

void EncoderOutput::CloseStream() {
    std::lock_guard lock(m_mutex);
    m_raw.reset();
    m_out.reset();
    m_stream.reset();
    m_pipe.Reset();
}

std::string EncoderOutput::Failure(const std::string& how) const {
    std::string line = "ffmpeg could not write " + m_file;
    const std::string said = LastLine(m_said.Get());
    return line.append(": ").append(said.empty() ? how : said);
}

void EncoderOutput::OnTick(const TickReport& report) {
    try {
        m_raw->OnTick(report);
    } catch (const OutputError&) {
        // A reader that has gone is ffmpeg failing, not the end of a player: the run must not pass as done.
        throw OutputError(Failure("it stopped reading"));
    }
}

void EncoderOutput::Finish(const RunStats&) {
    CloseStream();
    for (;;) {
        if (m_abandoned.load()) {
            m_ffmpeg.Terminate();
            throw OutputError(Failure("it was given up"));
        }
        if (const std::optional<platform::ExitStatus> end = m_ffmpeg.Ended()) {
            if (end->kind == platform::ExitStatus::Kind::kExited && end->value == 0) return;
            throw OutputError(Failure("it " + end->Describe()));
        }
        if (m_ffmpeg.Id() < 0) throw OutputError(Failure("it was ended"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void EncoderOutput::Abandon() {
    m_abandoned.store(true);
    std::lock_guard lock(m_mutex);
    if (m_stream) m_stream->Abandon();
}

}  // namespace host
