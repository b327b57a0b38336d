#pragma once

// An offline run's progress on standard error: pictures made (of how many), pictures a second, how many
// times real time that is, and the time left. On a terminal a bar rewritten in place a few times a second;
// otherwise a plain line every second. The last line, after the run, is its summary with the page times of
// the first and the last picture.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "common/offline_run.h"
#include "host/source/action_sender.h"
#include "host/titlehost/run_loop.h"

namespace host {

// The figures of a line, apart from the terminal: `total` 0 for a run until stopped.
struct OfflineProgressFigures {
    std::int64_t done = 0;
    std::int64_t total = 0;
    double elapsedSeconds = 0;  // since the first picture
    double perSecond = 0;       // of the run's rate
};

// "120/250 pictures  48.2 a second  1.93 x real time  2.7 s left", with a bar in front when `bar` is
// given a width.
std::string OfflineProgressText(const OfflineProgressFigures& figures, double perSecond, int bar = 0);

class OfflineProgress final : public PictureOutput {
public:
    using Actions = std::function<ActionCounts()>;
    OfflineProgress(std::FILE* out, frame::OfflineRun run, Actions actions = {});

    void OnTick(const TickReport& report) override;
    void Finish(const RunStats& stats) override;

private:
    void Print(bool final);

    std::FILE* const m_out;
    const frame::OfflineRun m_run;
    const Actions m_actions;
    const bool m_inPlace;
    const std::chrono::steady_clock::time_point m_start;
    std::optional<std::chrono::steady_clock::time_point> m_first;  // when the first picture came
    std::chrono::steady_clock::time_point m_shown;
    std::int64_t m_done = 0;
};

}  // namespace host
