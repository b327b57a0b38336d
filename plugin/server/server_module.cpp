#include "plugin/server/server_module.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace server {

ServerModule& ServerModule::Instance() {
    // Never destroyed: an element may end on a work thread that a stop gave up waiting for, after main
    // has returned, and its last lock still reaches the module's event.
    alignas(ServerModule) static unsigned char storage[sizeof(ServerModule)];
    static ServerModule* const module = ::new (storage) ServerModule;
    return *module;
}

LONG ServerModule::Lock() {
    return m_lockCount.fetch_add(1) + 1;
}

LONG ServerModule::Unlock() {
    const LONG count = m_lockCount.fetch_sub(1) - 1;
    if (count == 0) {
        m_activity.store(true);
        m_shutdownEvent.Set();
    }
    return count;
}

DWORD ServerModule::QuietTimeFromEnvironment() {
    constexpr DWORD kLongest = 3600 * 1000;
    const char* text = std::getenv(kQuietTimeVariable);
    if (text == nullptr) return kDefaultIdleTimeout;
    const char* end = text + std::strlen(text);
    DWORD milliseconds = 0;
    const auto [stop, error] = std::from_chars(text, end, milliseconds);
    if (text == end || stop != end || error != std::errc{} || milliseconds > kLongest)
        return kDefaultIdleTimeout;
    return milliseconds;
}

void ServerModule::PrepareForRun() {
    m_idleTimeout.store(QuietTimeFromEnvironment());
    m_exitPause.store(kDefaultExitPause);
    m_activity.store(false);
    m_shutdownEvent.Reset();
}

void ServerModule::LockServer() {
    m_serverLocks.fetch_add(1);
    Lock();
}

bool ServerModule::UnlockServer() {
    LONG held = m_serverLocks.load();
    do {
        if (held <= 0) return false;
    } while (!m_serverLocks.compare_exchange_weak(held, held - 1));
    Unlock();
    return true;
}

}  // namespace server
