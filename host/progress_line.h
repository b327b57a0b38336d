#pragma once

// The run's progress on standard error, once per second of host time: pictures announced, pulled, new
// ones per second over the last second, ticks that repeated a picture, and the wall time elapsed. On a
// terminal the line is rewritten in place; otherwise each update is a line of its own.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/frame_rate.h"
#include "host/run_loop.h"

namespace host {

std::string ProgressText(const RunStats& stats, double newPerSecond, double elapsedSeconds);

class ProgressLine final : public PictureOutput {
public:
    ProgressLine(std::FILE* out, FrameRate rate);

    void OnTick(const TickReport& report) override;
    void Finish(const RunStats& stats) override;

private:
    void Print(const RunStats& stats, char end);

    std::FILE* const m_out;
    const FrameRate m_rate;
    const bool m_inPlace;
    const std::int64_t m_ticksPerUpdate;
    const std::chrono::steady_clock::time_point m_start;
    std::uint64_t m_pulledBefore = 0;
    double m_secondsBefore = 0;
    double m_newPerSecond = 0;
    bool m_current = false;  // the last line printed shows the stats as they are
};

}  // namespace host
