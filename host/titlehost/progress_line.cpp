#include "host/titlehost/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace host {

std::string ProgressText(const RunStats& stats, double newPerSecond, double elapsedSeconds,
                         const std::string& tail) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "titlehost: announced %llu  pulled %llu  new/s %.1f  repeated %llu  elapsed %.1f s",
                  static_cast<unsigned long long>(stats.announced),
                  static_cast<unsigned long long>(stats.pulled), newPerSecond,
                  static_cast<unsigned long long>(stats.repeated), elapsedSeconds);
    return text + tail;
}

std::optional<ProgressCounts> ParseProgressText(const std::string& line) {
    unsigned long long announced = 0;
    unsigned long long pulled = 0;
    unsigned long long repeated = 0;
    ProgressCounts counts;
    // A blank in the format takes any run of blanks, so the two between the fields need not be spelt out.
    if (std::sscanf(line.c_str(),
                    "titlehost: announced %llu pulled %llu new/s %lf repeated %llu elapsed %lf s", &announced,
                    &pulled, &counts.newPerSecond, &repeated, &counts.elapsedSeconds) != 5)
        return std::nullopt;
    counts.stats.announced = announced;
    counts.stats.pulled = pulled;
    counts.stats.repeated = repeated;
    return counts;
}

ProgressLine::ProgressLine(std::FILE* out, FrameRate rate, std::vector<const QueuedOutput*> queued,
                           Actions actions)
    : m_out(out),
      m_queued(std::move(queued)),
      m_actions(std::move(actions)),
      m_rate(rate),
      m_inPlace(isatty(fileno(out)) != 0),
      m_ticksPerUpdate(std::max<std::int64_t>(1, std::llround(rate.PerSecond()))),
      m_start(std::chrono::steady_clock::now()) {}

void ProgressLine::OnTick(const TickReport& report) {
    m_current = false;
    if ((report.tick + 1) % m_ticksPerUpdate != 0) return;
    // The rate over the last host second, from the tick times, so a slow tick does not distort it.
    const double now = m_rate.SecondsAt(report.tick + 1);
    if (now > m_secondsBefore)
        m_newPerSecond = static_cast<double>(report.stats->pulled - m_pulledBefore) / (now - m_secondsBefore);
    m_pulledBefore = report.stats->pulled;
    m_secondsBefore = now;
    Print(*report.stats, m_inPlace ? '\r' : '\n');
    m_current = true;
}

void ProgressLine::Finish(const RunStats& stats) {
    // The outputs have finished before this: what they dropped at the end belongs in the summary.
    if (m_current && !m_inPlace && Tail() == m_tailShown) return;
    Print(stats, '\n');
}

std::string ProgressLine::Tail() const {
    std::string tail;
    if (m_actions) {
        const ActionCounts counts = m_actions();
        tail.append("  actions done ").append(std::to_string(counts.done));
        tail.append(" failed ").append(std::to_string(counts.failed));
    }
    std::string dropped;
    for (const QueuedOutput* output : m_queued)
        if (const std::uint64_t count = output->Dropped(); count > 0)
            dropped += (dropped.empty() ? "  dropped " : ", ") + output->Name() + " " + std::to_string(count);
    return tail + dropped;
}

void ProgressLine::Print(const RunStats& stats, char end) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    m_tailShown = Tail();
    // The trailing spaces wipe what a longer line before left on the terminal.
    std::fprintf(m_out, "%s%s%c", ProgressText(stats, m_newPerSecond, elapsed, m_tailShown).c_str(),
                 m_inPlace ? "   " : "", end);
    std::fflush(m_out);
}

}  // namespace host
