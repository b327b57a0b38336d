#pragma once

// The host's run: on every tick of its clock it pulls the picture the source has announced since the
// previous tick, if any, and shows the outputs the picture that is on air at that tick, new or repeated.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/basics/frame_rate.h"
#include "host/basics/picture_source.h"
#include "host/titlehost/tick_clock.h"

namespace host {

struct RunStats {
    std::uint64_t announced = 0;  // announcements seen by the source
    std::uint64_t pulled = 0;     // pictures taken: each one new on air
    std::uint64_t repeated = 0;   // ticks that showed the previous picture again
    std::uint64_t empty = 0;      // ticks before the first picture
    std::uint64_t refused = 0;    // pulls that gave no picture (nothing waiting, or a buffer too small)
};

struct TickReport {
    std::int64_t tick = 0;
    double seconds = 0;  // host time of the tick
    // On air at this tick; null before the first picture. Shared, so an output may keep it past the tick:
    // the run never writes into a picture that anyone else still holds.
    std::shared_ptr<const Picture> picture;
    bool isNew = false;  // pulled at this tick
    const RunStats* stats = nullptr;
};

// An output cannot take any more pictures; what() is the text to show the user.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reader of an output has gone away (a player closed, an encoder done): the run ends as if
// interrupted, since nobody is left to take its pictures.
class OutputClosed : public OutputError {
public:
    using OutputError::OutputError;
};

class PictureOutput {
public:
    virtual ~PictureOutput() = default;
    // Throws OutputError when the output fails; the run then ends.
    virtual void OnTick(const TickReport& report) = 0;
    // After the last tick, also after an interruption.
    virtual void Finish(const RunStats& /*stats*/) {}
};

enum class RunEnd { kCompleted, kInterrupted, kSourceFailed, kOutputFailed };

struct RunResult {
    RunEnd end = RunEnd::kCompleted;
    std::string message;  // why a source or an output failed
    std::int64_t ticks = 0;
    RunStats stats;
};

class HostRun {
public:
    // `ticks`: how many ticks to run; none: until `stop` is set.
    HostRun(PictureSource& source, TickClock& clock, FrameRate rate, std::optional<std::int64_t> ticks,
            std::vector<PictureOutput*> outputs);

    // `stop` may be set from a signal handler or another thread; it is looked at every tick.
    RunResult Run(const std::atomic<bool>& stop);

private:
    bool PullPicture();

    PictureSource& m_source;
    TickClock& m_clock;
    const FrameRate m_rate;
    const std::optional<std::int64_t> m_ticks;
    const std::vector<PictureOutput*> m_outputs;
    // The source's own picture, shared: the source writes no other picture into it while it is held
    // (here, or by an output that keeps it), and a failed pull leaves it as it is.
    std::shared_ptr<const Picture> m_onAir;
    RunStats m_stats;
};

}  // namespace host
