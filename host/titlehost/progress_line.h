#pragma once

// The run's progress on standard error, once per second of host time: pictures announced, pulled, new
// ones per second over the last second, ticks that repeated a picture, the wall time elapsed, and the
// ticks each output that could not keep up has dropped; in a run with actions for the page, also how
// many the page carried out and how many failed (in the page, or refused by the element at once). On a
// terminal the line is rewritten in place; otherwise each update is a line of its own. The last one, after
// the run, is its summary.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/basics/frame_rate.h"
#include "host/source/action_sender.h"
#include "host/titlehost/queued_output.h"
#include "host/titlehost/run_loop.h"

namespace host {

// `tail`: what follows the counts ("  actions done N failed N", "  dropped NAME N ..."), or empty.
std::string ProgressText(const RunStats& stats, double newPerSecond, double elapsedSeconds,
                         const std::string& tail = {});

// What a progress line says, for a program that watches titlehost run: the counts of RunStats that the
// line shows (announced, pulled, repeated), the rate over the last second and the wall time elapsed.
struct ProgressCounts {
    RunStats stats;
    double newPerSecond = 0;
    double elapsedSeconds = 0;
};

// The counts of a line that ProgressText wrote (a tail after them is left alone); nothing for any other
// line.
std::optional<ProgressCounts> ParseProgressText(const std::string& line);

class ProgressLine final : public PictureOutput {
public:
    // `queued`: the outputs whose dropped ticks the line counts. `actions`: the page's actions so far, read
    // at each update without waiting; empty in a run without actions.
    using Actions = std::function<ActionCounts()>;
    ProgressLine(std::FILE* out, FrameRate rate, std::vector<const QueuedOutput*> queued = {},
                 Actions actions = {});

    void OnTick(const TickReport& report) override;
    void Finish(const RunStats& stats) override;

private:
    void Print(const RunStats& stats, char end);
    // "  actions done N failed N" in a run with actions, then "  dropped NAME N, NAME N" for the outputs
    // that dropped ticks.
    std::string Tail() const;

    std::FILE* const m_out;
    const std::vector<const QueuedOutput*> m_queued;
    const Actions m_actions;
    const FrameRate m_rate;
    const bool m_inPlace;
    const std::int64_t m_ticksPerUpdate;
    const std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_pulledBefore = 0;
    double m_secondsBefore = 0;
    double m_newPerSecond = 0;
    bool m_current = false;  // the last line printed shows the stats as they are
    std::string m_tailShown;
};

}  // namespace host
