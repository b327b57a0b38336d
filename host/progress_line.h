#pragma once

// The run's progress on standard error, once per second of host time: pictures announced, pulled, new
// ones per second over the last second, ticks that repeated a picture, the wall time elapsed, and the
// ticks each output that could not keep up has dropped. On a terminal the line is rewritten in place;
// otherwise each update is a line of its own. The last one, after the run, is its summary.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/frame_rate.h"
#include "host/queued_output.h"
#include "host/run_loop.h"

namespace host {

// `dropped`: "  dropped NAME N ..." for the outputs that dropped ticks, or empty.
std::string ProgressText(const RunStats& stats, double newPerSecond, double elapsedSeconds,
                         const std::string& dropped = {});

class ProgressLine final : public PictureOutput {
public:
    // `queued`: the outputs whose dropped ticks the line counts.
    ProgressLine(std::FILE* out, FrameRate rate, std::vector<const QueuedOutput*> queued = {});

    void OnTick(const TickReport& report) override;
    void Finish(const RunStats& stats) override;

private:
    void Print(const RunStats& stats, char end);
    // "  dropped NAME N, NAME N" for the outputs that dropped ticks; empty when none has.
    std::string Dropped() const;

    std::FILE* const m_out;
    const std::vector<const QueuedOutput*> m_queued;
    const FrameRate m_rate;
    const bool m_inPlace;
    const std::int64_t m_ticksPerUpdate;
    const std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_pulledBefore = 0;
    double m_secondsBefore = 0;
    double m_newPerSecond = 0;
    bool m_current = false;  // the last line printed shows the stats as they are
    std::string m_droppedShown;
};

}  // namespace host
