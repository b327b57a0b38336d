/*
 * Waits on its own thread for the lock count to reach 0, then for a full idle timeout without
 * another fall, and only then suspends activations and quits.
 */
#include "plugin/server/shutdown_monitor.h"

#include <chrono>
#include <utility>

namespace server {

// The thread is the last member declared, so Run finds the callbacks and the stop flag already
// built.
ShutdownMonitor::ShutdownMonitor(ServerModule& module, std::function<void()> suspend,
                                 std::function<void()> quit)
    : m_module(module), m_suspend(std::move(suspend)), m_quit(std::move(quit)), m_thread([this] { Run(); }) {}

ShutdownMonitor::~ShutdownMonitor() {
    // Raised before the event is set, so the woken thread finds it and returns.
    m_stopping.store(true);
    m_module.ShutdownEvent().Set();
    m_thread.join();
}

void ShutdownMonitor::Run() {
    platform::Event& fellToZero = m_module.ShutdownEvent();
    for (;;) {
        fellToZero.Wait();
        bool signalled = true;
        while (signalled && !m_stopping.load()) {
            m_module.ClearActivity();
            signalled = fellToZero.Wait(std::chrono::milliseconds(m_module.IdleTimeout()));
        }
        if (m_stopping.load()) return;
        if (m_module.Activity() || m_module.LockCount() != 0) continue;
        m_suspend();
        // An activation that got in before the suspension keeps the process; it stays suspended.
        if (!m_module.Activity() && m_module.LockCount() == 0) break;
    }
    m_quit();
}

}  // namespace server
