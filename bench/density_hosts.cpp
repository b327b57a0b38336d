#include "bench/density_hosts.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/titlehost/progress_line.h"
#include "platform/kernel/unique_fd.h"
#include "tools/child_process.h"
#include "tools/pipe.h"

namespace bench::density {

namespace {

constexpr double kEndSeconds = 15;  // for the hosts to end on SIGTERM before they are killed

// One titlehost, judged by its own counts: its progress line comes once per second of host time, that is
// every kRate ticks, so the lines between the window's ends count its ticks, and the pictures it pulled
// in them its new ones.
class HostWatch final : public TitleWatch {
public:
    HostWatch(const std::string& titlehost, const std::string& page, double seconds,
              const std::string& engine)
        : m_host(Command(titlehost, page, seconds, engine), m_nowhere.Get(), m_errors.WriteEnd()) {
        m_errors.CloseWriteEnd();
    }

    int Fd() const override { return m_errors.ReadEnd(); }

    bool Read() override {
        char chunk[4096];
        const ssize_t got = read(m_errors.ReadEnd(), chunk, sizeof chunk);
        if (got < 0) return errno == EINTR || errno == EAGAIN;
        if (got == 0) return false;
        m_pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos; m_pending.erase(0, end + 1))
            TakeLine(m_pending.substr(0, end));
        return true;
    }

    bool HasFirstPicture() const override { return m_latest && m_latest->stats.pulled > 0; }
    void MarkStart() override { m_start = Mark(); }
    void MarkEnd() override { m_end = Mark(); }

    TitleResult Result(double /*windowSeconds*/) const override {
        const std::uint64_t seconds = m_end.lines - m_start.lines;
        if (seconds == 0) return {};
        const auto pulled = static_cast<double>(m_end.pulled - m_start.pulled);
        const double ticks = static_cast<double>(seconds) * kRate;
        return {pulled / static_cast<double>(seconds), std::clamp(1 - pulled / ticks, 0.0, 1.0)};
    }

    std::string Problem() const override { return m_said; }

    pid_t Pid() const { return m_host.Pid(); }
    bool HasExited() { return m_host.HasExited(); }

private:
    struct Counts {
        std::uint64_t lines = 0;
        std::uint64_t pulled = 0;
    };

    static std::vector<std::string> Command(const std::string& titlehost, const std::string& page,
                                            double seconds, const std::string& engine) {
        return {titlehost,   page,
                "--size",    std::to_string(kWidth) + "x" + std::to_string(kHeight),
                "--fps",     std::to_string(kRate),
                "--filters", "off",
                "--seconds", std::to_string(static_cast<long>(seconds)),
                "--engine",  engine};
    }

    void TakeLine(const std::string& line) {
        if (std::optional<host::ProgressCounts> counts = host::ParseProgressText(line)) {
            m_latest = *counts;
            ++m_lines;
        } else if (line.starts_with("titlehost:") || line.find(":TitleError ") != std::string::npos) {
            m_said = line;
        }
    }

    Counts Mark() const { return {m_lines, m_latest ? m_latest->stats.pulled : 0}; }

    // The host's standard error: its progress lines and what went wrong. The server that the first host
    // starts, and the renderers below it, write theirs there too, also while the round is ending and
    // nobody reads: room enough that none of them waits to write.
    tools::Pipe m_errors{1 << 20};
    // The host's standard output, and so that of the server and the renderers: they must not write into the
    // bench's table.
    platform::UniqueFd m_nowhere{open("/dev/null", O_WRONLY | O_CLOEXEC)};
    tools::ChildProcess m_host;
    std::string m_pending;
    std::optional<host::ProgressCounts> m_latest;
    std::uint64_t m_lines = 0;
    std::string m_said;
    Counts m_start;
    Counts m_end;
};

// SIGTERM ends a host as Ctrl-C would: its element is released, and with it the renderer.
void EndHosts(const Titles& titles) {
    std::vector<HostWatch*> hosts;
    for (const auto& title : titles) hosts.push_back(static_cast<HostWatch*>(title.get()));
    for (HostWatch* host : hosts) kill(host->Pid(), SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(kEndSeconds));
    while (Clock::now() < deadline &&
           !std::all_of(hosts.begin(), hosts.end(), [](HostWatch* host) { return host->HasExited(); }))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

RoundResult MeasureHosts(const std::string& titlehost, const std::string& page, int count,
                         const RoundTiming& timing, const std::string& engine) {
    // The hosts outlast the round on their own clock only if this process dies without ending them.
    const double seconds = timing.startSeconds + timing.settleSeconds + timing.measuredSeconds + 30;
    Titles titles;
    for (int k = 0; k < count; ++k)
        titles.push_back(std::make_unique<HostWatch>(titlehost, page, seconds, engine));
    // The server ends the renderers and leaves after its quiet time; RunAndEnd waits for that.
    return RunAndEnd(std::move(titles), timing, EndHosts);
}

}  // namespace bench::density
