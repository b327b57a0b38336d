#pragma once

// An event as the plug-in's threads signal each other: set, reset and waited for, with or without a
// time limit. An auto-reset event lets exactly one wait through per Set; a manual-reset event stays
// signalled until Reset.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

enum class EventReset { kManual, kAutomatic };

class Event {
  public:
    explicit Event(EventReset reset, bool signalled = false) : m_reset(reset), m_signalled(signalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when the event was (or became) signalled within `timeout`; an auto-reset event is then reset.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

  private:
    bool TakeSignal();

    const EventReset m_reset;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled;
};

}  // namespace platform
