#pragma once

// Ctrl-C, SIGTERM and SIGHUP end a run. The first one sets the stop flag, which the run looks at on every
// tick and the clock at least every 50 ms, so the source and the outputs are closed properly; its handler
// then goes, so a second one ends the program at once. Whatever the run is stuck in, a program still
// there a second after the first signal is ended by that signal's default action, as by a second one.
// A reader of the video stream that goes away shows as a failed write, not as a deadly SIGPIPE.

#include <atomic>

namespace host {

// Installs the handlers (once) and returns the stop flag.
const std::atomic<bool>& CatchStopSignals();

// Once everything the run opened is closed the program has ended as far as its user can tell: the
// watchdog stands down, so that the time the process takes to go (a sanitizer's checks at exit, say)
// cannot turn a clean end into the signal's. Declared before the run's source and outputs, it stands the
// watchdog down after they are gone.
class StopWatchdogStandDown {
public:
    StopWatchdogStandDown() = default;
    StopWatchdogStandDown(const StopWatchdogStandDown&) = delete;
    StopWatchdogStandDown& operator=(const StopWatchdogStandDown&) = delete;
    ~StopWatchdogStandDown();
};

}  // namespace host
