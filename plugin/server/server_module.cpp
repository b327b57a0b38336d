#include "plugin/server/server_module.h"

namespace server {

ServerModule& ServerModule::Instance() {
    static ServerModule module;
    return module;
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

void ServerModule::PrepareForRun() {
    m_idleTimeout.store(kDefaultIdleTimeout);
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
