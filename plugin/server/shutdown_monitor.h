#pragma once

// The shutdown monitor: ends the server once no lock has been held for the module's whole idle timeout.
// Each fall of the lock count to 0 starts the quiet time again. Before it ends the process it suspends
// the class objects, so that no new activation arrives while it goes; if one arrived just before, the
// process keeps serving what it has (still suspended) and the monitor waits for the next fall to 0.

#include <atomic>
#include <functional>
#include <thread>

#include "plugin/server/server_module.h"

namespace server {

class ShutdownMonitor {
public:
    // Starts the monitor's thread. `suspend` stops new activations; `quit` ends the main thread's loop
    // (with code 0). Both are called on the monitor's thread.
    ShutdownMonitor(ServerModule& module, std::function<void()> suspend, std::function<void()> quit);
    // Stops the thread if it still runs and waits for it: neither callback is called afterwards.
    ~ShutdownMonitor();
    ShutdownMonitor(const ShutdownMonitor&) = delete;
    ShutdownMonitor& operator=(const ShutdownMonitor&) = delete;

private:
    void Run();

    ServerModule& m_module;
    std::function<void()> m_suspend;
    std::function<void()> m_quit;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

}  // namespace server
