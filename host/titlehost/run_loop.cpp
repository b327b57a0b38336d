/*
 * Drives the whole run on the calling thread: wait for the tick, check for a stop or a source
 * problem, pull at most one picture, then hand the same report to the outputs in their order.
 * Whichever way the loop ends, it goes through one closing step that finishes the outputs and
 * fills in the result.
 */
#include "host/titlehost/run_loop.h"

#include <utility>

namespace host {

HostRun::HostRun(PictureSource& source, TickClock& clock, FrameRate rate, std::optional<std::int64_t> ticks,
                 std::vector<PictureOutput*> outputs)
    : m_source(source), m_clock(clock), m_rate(rate), m_ticks(ticks), m_outputs(std::move(outputs)) {}

bool HostRun::PullPicture() {
    std::shared_ptr<const Picture> picture = m_source.Share();
    if (!picture) return false;
    m_onAir = std::move(picture);
    return true;
}

RunResult HostRun::Run(const std::atomic<bool>& stop) {
    RunResult result;
    std::uint64_t followed = 0;  // announcements already answered with a pull
    bool onAir = false;
    // Each output is finished even when another one throws an OutputError here. Such an error
    // replaces a completed or interrupted end, but never an earlier failure, so the first cause is
    // the one reported.
    auto finish = [&](RunEnd end, std::string message) {
        result.end = end;
        result.message = std::move(message);
        for (PictureOutput* output : m_outputs) {
            try {
                output->Finish(m_stats);
            } catch (const OutputError& error) {
                if (result.end == RunEnd::kCompleted || result.end == RunEnd::kInterrupted) {
                    result.end = RunEnd::kOutputFailed;
                    result.message = error.what();
                }
            }
        }
        result.stats = m_stats;
        return result;
    };

    for (std::int64_t tick = 0; !m_ticks || tick < *m_ticks; ++tick) {
        m_clock.WaitForTick(tick);
        if (stop.load()) return finish(RunEnd::kInterrupted, {});
        if (std::string problem = m_source.Problem(); !problem.empty())
            return finish(RunEnd::kSourceFailed, std::move(problem));

        m_stats.announced = m_source.Announced();
        bool isNew = false;
        // Announcements that arrived together are one pull: only the latest picture is waiting.
        if (m_stats.announced != followed) {
            // Moved on before the pull, so a refused announcement is not tried again; the next
            // pull waits for a new one. A count going from 3 to 5 gives one pull.
            followed = m_stats.announced;
            isNew = PullPicture();
            if (isNew) {
                ++m_stats.pulled;
                onAir = true;
            } else {
                ++m_stats.refused;
            }
        }
        // A refused tick counts here too, so pulled + repeated + empty equals the ticks reported.
        if (!isNew) ++(onAir ? m_stats.repeated : m_stats.empty);

        const TickReport report{tick, m_rate.SecondsAt(tick), onAir ? m_onAir : nullptr, isNew, &m_stats};
        // OutputClosed derives from OutputError, so its handler has to stand first.
        try {
            for (PictureOutput* output : m_outputs) output->OnTick(report);
        } catch (const OutputClosed& error) {
            result.ticks = tick + 1;
            return finish(RunEnd::kInterrupted, error.what());
        } catch (const OutputError& error) {
            result.ticks = tick + 1;
            return finish(RunEnd::kOutputFailed, error.what());
        }
        result.ticks = tick + 1;
    }
    return finish(stop.load() ? RunEnd::kInterrupted : RunEnd::kCompleted, {});
}

}  // namespace host
