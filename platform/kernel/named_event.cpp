/*
 * Builds an event on a POSIX named semaphore whose count stands for the signal: setting posts it,
 * and a successful wait takes it back to be set again. Creating and opening differ in who owns the
 * name. Only the owner unlinks it, either early on request or when the object is released, and
 * moving an object hands that duty over.
 */
#include "platform/kernel/named_event.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace platform {

namespace {

std::string ObjectName(std::string_view name) {
    std::string object;
    object.reserve(name.size() + 1);
    object += '/';
    object += name;
    return object;
}

}  // namespace

NamedEvent NamedEvent::Create(std::string_view name) {
    std::string object = ObjectName(name);
    // O_EXCL makes an existing name an error instead of sharing its semaphore, and the initial
    // count of 0 means not signalled.
    sem_t* semaphore = sem_open(object.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore == SEM_FAILED)
        throw std::system_error(errno, std::generic_category(), "cannot create event " + object);
    return NamedEvent(semaphore, std::move(object), true);
}

NamedEvent NamedEvent::Open(std::string_view name) {
    std::string object = ObjectName(name);
    sem_t* semaphore = sem_open(object.c_str(), 0);
    if (semaphore == SEM_FAILED)
        throw std::system_error(errno, std::generic_category(), "cannot open event " + object);
    return NamedEvent(semaphore, std::move(object), false);
}

// The source is left without semaphore or ownership, so its destructor neither closes nor unlinks
// anything.
NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : m_semaphore(std::exchange(other.m_semaphore, nullptr)),
      m_name(std::move(other.m_name)),
      m_owner(std::exchange(other.m_owner, false)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
    if (this != &other) {
        Reset();
        m_semaphore = std::exchange(other.m_semaphore, nullptr);
        m_name = std::move(other.m_name);
        m_owner = std::exchange(other.m_owner, false);
    }
    return *this;
}

NamedEvent::~NamedEvent() {
    Reset();
}

void NamedEvent::Reset() noexcept {
    if (m_owner) sem_unlink(m_name.c_str());
    if (m_semaphore != nullptr) sem_close(m_semaphore);
    m_semaphore = nullptr;
    m_owner = false;
}

void NamedEvent::RemoveName() noexcept {
    if (m_owner) sem_unlink(m_name.c_str());
    // Ownership ends here, so the destructor cannot unlink a name that someone else has created
    // since.
    m_owner = false;
}

void NamedEvent::Set() {
    // An event, not a counter: a second Set before a Wait adds nothing.
    int value = 0;
    if (sem_getvalue(m_semaphore, &value) == 0 && value > 0) return;
    sem_post(m_semaphore);
}

bool NamedEvent::Wait(int milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    // 2750 ms adds 2 seconds above and 750,000,000 ns here.
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    int result;
    // The deadline is absolute, so retrying after an interruption does not lengthen the wait.
    do {
        result = sem_clockwait(m_semaphore, CLOCK_MONOTONIC, &deadline);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace platform
