#pragma once

// The server's lock count: every reason the process has to stay alive (a live element, a LockServer
// call on the class object, the main window) holds one lock. When the count falls to 0 the shutdown
// event is signalled and the activity flag set, so the shutdown monitor starts its quiet period again.

#include <atomic>

#include "platform/kernel/basic_types.h"
#include "platform/kernel/event.h"

namespace server {

class ServerModule {
public:
    // The process's one module.
    static ServerModule& Instance();

    ServerModule() = default;
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    // Both return the new count.
    LONG Lock();
    LONG Unlock();
    LONG LockCount() const { return m_lockCount.load(); }

    // The locks of LockServer: an unlock without a lock of its own is refused (false) and changes
    // nothing, so that a client's stray call cannot end the process under other clients' objects.
    void LockServer();
    bool UnlockServer();

    // Set at every fall to 0; the monitor clears it before each timed wait.
    bool Activity() const { return m_activity.load(); }
    void ClearActivity() { m_activity.store(false); }

    // Auto-reset: one signal per fall to 0.
    platform::Event& ShutdownEvent() { return m_shutdownEvent; }

    // The quiet time after the last unlock before the process ends, and the pause between revoking the
    // class objects and leaving, in milliseconds. The main window sets both to 0 when it goes as the
    // last lock; the monitor reads them from its own thread.
    static constexpr DWORD kDefaultIdleTimeout = 5000;
    static constexpr DWORD kDefaultExitPause = 1000;
    // Milliseconds in place of the default quiet time, so that a test need not wait out 5 s to see a
    // server end. Anything but a whole number up to an hour leaves the default.
    static constexpr const char* kQuietTimeVariable = "QUENVAR_QUIET_TIME";
    static DWORD QuietTimeFromEnvironment();
    DWORD IdleTimeout() const { return m_idleTimeout.load(); }
    DWORD ExitPause() const { return m_exitPause.load(); }
    void SetIdleTimeout(DWORD milliseconds) { m_idleTimeout.store(milliseconds); }
    void SetExitPause(DWORD milliseconds) { m_exitPause.store(milliseconds); }

    // The state a serving run starts from: the quiet time of the environment, the default pause, no activity,
    // the event not signalled. The lock count is left alone: it counts objects, whoever made them.
    void PrepareForRun();

private:
    std::atomic<LONG> m_lockCount{0};
    std::atomic<LONG> m_serverLocks{0};
    std::atomic<bool> m_activity{false};
    std::atomic<DWORD> m_idleTimeout{kDefaultIdleTimeout};
    std::atomic<DWORD> m_exitPause{kDefaultExitPause};
    platform::Event m_shutdownEvent{platform::EventReset::kAutomatic};
};

// One lock of the process's module for the holder's lifetime.
class ServerLock {
public:
    ServerLock() { ServerModule::Instance().Lock(); }
    ~ServerLock() { ServerModule::Instance().Unlock(); }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
};

}  // namespace server
