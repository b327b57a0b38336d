/*
 * Keeps a flag under a mutex and pairs it with a condition variable: setters change the flag and
 * notify, and waiters sleep until they see it set.
 */
#include "platform/kernel/event.h"

namespace platform {

void Event::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // An auto-reset event wakes one waiter: the others would only find the signal taken.
    if (m_reset == EventReset::kAutomatic) {
        m_changed.notify_one();
    } else {
        m_changed.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_signalled; })) return false;
    return TakeSignal();
}

void Event::Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_signalled; });
    TakeSignal();
}

bool Event::TakeSignal() {
    // Runs under the caller's lock, so no second waiter can see the flag before it is cleared.
    if (m_reset == EventReset::kAutomatic) m_signalled = false;
    return true;
}

}  // namespace platform
