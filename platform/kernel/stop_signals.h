#pragma once

// Ctrl-C, SIGTERM and SIGHUP end a program in order. The first one sets the stop flag, which a program's
// loop looks at, and wakes the listeners (on a thread of their own, never inside the handler), so that
// what the program started is closed properly; its handler then goes, so a second one ends the program at
// once. Whatever the program is stuck in, one still there a second after the first signal is ended by that
// signal's default action, as by a second one, once the names of the shared memory it made are removed.

#include <signal.h>

#include <atomic>
#include <functional>

namespace platform {

// The signals a user ends a program with.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers (once, for the process) and returns the stop flag.
const std::atomic<bool>& CatchStopSignals();

// The first stop signal caught; 0 while none has come.
int CaughtStopSignal();

// While it lives, `onStop` is told the first stop signal, on the thread that watches for them: at once
// when one has already come. After the destructor returns it is not called any more. One at a time: a
// new listener takes the place of the one before.
class StopSignalListener {
public:
    explicit StopSignalListener(std::function<void(int signal)> onStop);
    ~StopSignalListener();
    StopSignalListener(const StopSignalListener&) = delete;
    StopSignalListener& operator=(const StopSignalListener&) = delete;

private:
    std::function<void(int signal)> m_onStop;
};

// Once everything the program opened is closed it has ended as far as its user can tell: the watchdog
// stands down, so that the time the process takes to go (a sanitizer's checks at exit, say) cannot turn
// a clean end into the signal's. Declared before what the program closes on a stop, it stands the
// watchdog down after that is gone.
class StopWatchdogStandDown {
public:
    StopWatchdogStandDown() = default;
    StopWatchdogStandDown(const StopWatchdogStandDown&) = delete;
    StopWatchdogStandDown& operator=(const StopWatchdogStandDown&) = delete;
    ~StopWatchdogStandDown();
};

}  // namespace platform
