#pragma once

// Another party holding a frame lock: a thread of its own takes it and keeps it until released, so that
// code on the test's thread meets a lock it cannot have, as it would meet a peer stopped in its copy.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/interprocess_mutex.h"

namespace testing_support {

class FrameLockHolder {
public:
    // Returns once the thread holds the lock, or has given up trying (Holding() then says false).
    explicit FrameLockHolder(platform::InterprocessMutex& lock) : m_lock(lock), m_thread([this] { Hold(); }) {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_state != State::kTrying; });
    }
    ~FrameLockHolder() {
        Release();
        m_thread.join();
    }
    FrameLockHolder(const FrameLockHolder&) = delete;
    FrameLockHolder& operator=(const FrameLockHolder&) = delete;

    bool Holding() {
        std::lock_guard guard(m_mutex);
        return m_state == State::kHolding;
    }
    // Returns once the lock is free again.
    void Release() {
        std::unique_lock guard(m_mutex);
        m_release = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_state == State::kDone; });
    }

private:
    enum class State { kTrying, kHolding, kDone };

    void Hold() {
        const bool locked = m_lock.LockFor(std::chrono::seconds(10));
        std::unique_lock guard(m_mutex);
        m_state = locked ? State::kHolding : State::kDone;
        m_changed.notify_all();
        if (!locked) return;
        m_changed.wait(guard, [this] { return m_release; });
        m_lock.Unlock();
        m_state = State::kDone;
        m_changed.notify_all();
    }

    platform::InterprocessMutex& m_lock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::kTrying;  // m_mutex
    bool m_release = false;          // m_mutex
    std::thread m_thread;            // last: it starts with everything above in place
};

}  // namespace testing_support
