#pragma once

// A mutex shared by name between processes, kept in its own small shared-memory object. It is robust:
// when its owner dies holding it, the next locker gets it and carries on. Waits are bounded, on the
// monotonic clock (a step of the wall clock neither stretches nor cuts them), so a stopped peer can delay
// the other side but never hang it.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/kernel/shared_memory.h"

namespace platform {

class InterprocessMutex {
public:
    // Creates the object and an unlocked mutex in it; the name goes with this owner.
    static InterprocessMutex Create(std::string_view name);
    // Opens a mutex that another process created. Fails (std::system_error) when there is none.
    static InterprocessMutex Open(std::string_view name);
    // As Open, or nothing when the name does not exist (the peer runs without the mutex).
    static std::optional<InterprocessMutex> TryOpen(std::string_view name);

    // True when the mutex was taken within `timeout`; a mutex whose owner died is taken over.
    bool LockFor(std::chrono::milliseconds timeout);
    void Unlock();

    // The creator's: takes the name away once every peer has it open (SharedMemory::RemoveName).
    void RemoveName() noexcept { m_memory.RemoveName(); }

private:
    InterprocessMutex(SharedMemory memory, MappedView view)
        : m_memory(std::move(memory)), m_view(std::move(view)) {}
    void* Handle() const { return m_view.Data(); }

    SharedMemory m_memory;
    MappedView m_view;
};

// Holds the mutex for a scope when it could be taken in time; `Locked()` says whether it was.
class InterprocessLock {
public:
    InterprocessLock(InterprocessMutex* mutex, std::chrono::milliseconds timeout)
        : m_mutex(mutex != nullptr && mutex->LockFor(timeout) ? mutex : nullptr) {}
    ~InterprocessLock() {
        if (m_mutex) m_mutex->Unlock();
    }
    InterprocessLock(const InterprocessLock&) = delete;
    InterprocessLock& operator=(const InterprocessLock&) = delete;
    bool Locked() const { return m_mutex != nullptr; }

private:
    InterprocessMutex* m_mutex;
};

}  // namespace platform
