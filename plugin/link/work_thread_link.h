#pragma once

// What an element shares with its work thread. The element may go while its thread still runs: at its
// last release, or after a stop whose wait ran out while the thread was busy in the host's callback. So
// the thread never holds the element by a bare pointer: it holds a reference for one tick at a time and
// none while it waits, and it asks this link for a new one before each tick. Once the element has
// forgotten the link, or its last reference is gone, the thread gets none and ends without touching it.

#include <chrono>
#include <mutex>

#include "platform/com/com_ptr.h"
#include "platform/kernel/basic_types.h"
#include "platform/kernel/event.h"

namespace plugin::link {

// Owner: a reference-counted object with AddRefUnlessEnding (com::ComObject).
template <typename Owner>
class WorkThreadLink {
public:
    explicit WorkThreadLink(Owner* owner) : m_owner(owner) {}
    WorkThreadLink(const WorkThreadLink&) = delete;
    WorkThreadLink& operator=(const WorkThreadLink&) = delete;

    // Owner side.

    // Asks the thread to end: its wait returns at once, and it takes no further reference.
    void Stop() {
        {
            std::lock_guard lock(m_mutex);
            m_owner = nullptr;
        }
        m_stop.Set();
    }
    // True when the thread has finished with everything within `timeout`.
    bool WaitUntilFinished(std::chrono::milliseconds timeout) { return m_finished.Wait(timeout); }

    // Thread side.

    // Takes a reference for the work ahead; false when the owner is stopping or ending.
    bool Hold() {
        std::lock_guard lock(m_mutex);
        if (m_owner == nullptr || !m_owner->AddRefUnlessEnding()) return false;
        m_held = com::ComPtr<Owner>::Attach(m_owner);
        return true;
    }
    // The owner, while held.
    Owner& Held() const { return *m_held.Get(); }
    // Lets the reference go (this may be the owner's last one, and end it on this thread), waits for the
    // period, and holds the owner again. False when the thread is to end: the owner must not be touched.
    bool Pause(std::chrono::milliseconds period) noexcept {
        LetGo();
        try {
            if (m_stop.Wait(period)) return false;
        } catch (...) {
            return false;
        }
        return Hold();
    }
    void LetGo() noexcept {
        com::ComPtr<Owner> held = std::move(m_held);
        held.Reset();
    }
    // The thread's last act.
    void Finish() { m_finished.Set(); }

private:
    std::mutex m_mutex;
    Owner* m_owner;             // m_mutex; null once stopped
    com::ComPtr<Owner> m_held;  // the thread's only
    platform::Event m_stop{platform::EventReset::kManual};
    platform::Event m_finished{platform::EventReset::kManual};
};

}  // namespace plugin::link
