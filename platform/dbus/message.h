#pragma once

// One D-Bus message, held by reference. sd-bus keeps no locks of its own: a message's references and the
// bus it belongs to are touched only under the lock of that bus's connection, which the message keeps
// alive for as long as it exists.

#include <systemd/sd-bus.h>

#include <memory>
#include <mutex>
#include <utility>

namespace platform::dbus {

using BusLock = std::shared_ptr<std::recursive_mutex>;

class Message {
public:
    Message() = default;
    // Adopts one reference to `message`; the caller holds `lock`.
    Message(sd_bus_message* message, BusLock lock) : m_message(message), m_lock(std::move(lock)) {}
    Message(Message&& other) noexcept
        : m_message(std::exchange(other.m_message, nullptr)), m_lock(std::move(other.m_lock)) {}
    Message& operator=(Message&& other) noexcept {
        if (this != &other) {
            Reset();
            m_message = std::exchange(other.m_message, nullptr);
            m_lock = std::move(other.m_lock);
        }
        return *this;
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { Reset(); }

    void Reset() {
        if (m_message == nullptr) return;
        std::lock_guard guard(*m_lock);
        sd_bus_message_unref(std::exchange(m_message, nullptr));
    }

    sd_bus_message* Get() const { return m_message; }
    explicit operator bool() const { return m_message != nullptr; }
    const BusLock& Lock() const { return m_lock; }

private:
    sd_bus_message* m_message = nullptr;
    BusLock m_lock;
};

}  // namespace platform::dbus
