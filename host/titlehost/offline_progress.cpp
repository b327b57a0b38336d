/*
 * Builds and prints the progress line of an offline run. Each tick updates the count of pictures
 * and, once enough wall time has passed since the last line, leads to Print, which gathers the
 * figures, has OfflineProgressText lay them out and adds the action counts. Finish goes through
 * Print once more, whatever the time since the last line, so the closing line has the last count.
 * The speed is measured from the first tick, the total time from construction.
 */
#include "host/titlehost/offline_progress.h"

#include <unistd.h>

#include <cmath>

namespace host {

namespace {

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

std::string OfflineProgressText(const OfflineProgressFigures& figures, double perSecond, int bar) {
    std::string text;
    if (bar > 0 && figures.total > 0) {
        // With 120 of 250 done and a bar of 30, 30 * 120 / 250 = 14.4 is cut to 14 marks, leaving
        // 16 dots.
        const auto filled = static_cast<int>(static_cast<double>(bar) * static_cast<double>(figures.done) /
                                             static_cast<double>(figures.total));
        text.append("[").append(static_cast<std::size_t>(filled), '#');
        text.append(static_cast<std::size_t>(bar - filled), '.').append("] ");
    }
    char line[160];
    // With no time elapsed the speed is 0, which also leaves out the time left below, where it is
    // the divisor.
    const double made =
        figures.elapsedSeconds > 0 ? static_cast<double>(figures.done) / figures.elapsedSeconds : 0;
    std::snprintf(line, sizeof line, "%lld", static_cast<long long>(figures.done));
    text.append(line);
    if (figures.total > 0) text.append("/").append(std::to_string(figures.total));
    std::snprintf(line, sizeof line, " pictures  %.1f a second  %.2f x real time", made, made / perSecond);
    text.append(line);
    if (figures.total > 0 && made > 0) {
        std::snprintf(line, sizeof line, "  %.1f s left",
                      static_cast<double>(figures.total - figures.done) / made);
        text.append(line);
    }
    return text;
}

OfflineProgress::OfflineProgress(std::FILE* out, frame::OfflineRun run, Actions actions)
    : m_out(out),
      m_run(run),
      m_actions(std::move(actions)),
      m_inPlace(isatty(fileno(out)) != 0),
      m_start(std::chrono::steady_clock::now()),
      m_shown(m_start) {}

void OfflineProgress::OnTick(const TickReport& report) {
    const auto now = std::chrono::steady_clock::now();
    // Counting from the first tick keeps the setup before it from lowering the speed.
    if (!m_first) m_first = now;
    // Ticks count from 0: tick 119 means 120 pictures are done.
    m_done = report.tick + 1;
    const auto every = m_inPlace ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
    if (now - m_shown < every) return;
    m_shown = now;
    Print(false);
}

void OfflineProgress::Print(bool final) {
    const auto now = std::chrono::steady_clock::now();
    OfflineProgressFigures figures{m_done, m_run.pictures, m_first ? Seconds(now - *m_first) : 0, 0};
    const double perSecond =
        static_cast<double>(m_run.rateNumerator) / static_cast<double>(m_run.rateDenominator);
    // The closing line goes without the bar, even on a terminal.
    std::string line = "titlehost: " + OfflineProgressText(figures, perSecond, m_inPlace && !final ? 30 : 0);
    if (m_actions) {
        const ActionCounts counts = m_actions();
        line.append("  actions done ").append(std::to_string(counts.done));
        line.append(" failed ").append(std::to_string(counts.failed));
    }
    if (final) {
        char tail[160];
        std::snprintf(tail, sizeof tail, "  in %.1f s", Seconds(now - m_start));
        line.append(tail);
        // Pictures are numbered from 0, so the last one is m_done - 1; with none made there is no
        // such picture and the page times are left out.
        if (m_done > 0) {
            std::snprintf(tail, sizeof tail, "  page time %.4f s to %.4f s",
                          static_cast<double>(frame::PicturePageTimeUs(m_run, 0)) / 1e6,
                          static_cast<double>(frame::PicturePageTimeUs(m_run, m_done - 1)) / 1e6);
            line.append(tail);
        }
    }
    // The trailing blanks wipe what a longer line before left on the terminal.
    std::fprintf(m_out, "%s%s%c", line.c_str(), m_inPlace ? "   " : "", m_inPlace && !final ? '\r' : '\n');
    std::fflush(m_out);
}

void OfflineProgress::Finish(const RunStats&) {
    Print(true);
}

}  // namespace host
