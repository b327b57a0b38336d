#pragma once

// An event that other processes can create and open by name: a POSIX named semaphore, "/" + the name,
// mode 0600. A host creates it and hands its name to an element, which holds it open while it runs.

#include <semaphore.h>

#include <string>
#include <string_view>

namespace platform {

class NamedEvent {
public:
    // Creates a new event, not signalled. Fails (std::system_error) when the name exists. The creator
    // removes the name when it is destroyed.
    static NamedEvent Create(std::string_view name);
    // Opens an event that exists. Fails (std::system_error, ENOENT) when there is none.
    static NamedEvent Open(std::string_view name);

    NamedEvent(NamedEvent&& other) noexcept;
    NamedEvent& operator=(NamedEvent&& other) noexcept;
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;
    ~NamedEvent();

    // The creator's: takes the name away once the other side holds the event open; both keep using it,
    // and a creator that is killed leaves nothing behind. Idempotent.
    void RemoveName() noexcept;

    // Signals it (at most one pending signal); another holder's Wait takes it.
    void Set();
    // True when a signal was taken within `milliseconds`.
    bool Wait(int milliseconds);

private:
    NamedEvent(sem_t* semaphore, std::string name, bool owner)
        : m_semaphore(semaphore), m_name(std::move(name)), m_owner(owner) {}
    void Reset() noexcept;

    sem_t* m_semaphore = nullptr;
    std::string m_name;
    bool m_owner = false;
};

}  // namespace platform
