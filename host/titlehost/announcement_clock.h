#pragma once

// The clock of an offline run: tick n comes when the source has announced picture n, as soon as the page's
// picture is made, not at a time of the wall clock. The run loop then takes each picture at its own tick,
// none skipped and none repeated. A wait gives way to a stop or to a source that has failed, so that the
// loop can end the run. A picture that keeps the run waiting long is said once: a renderer that cannot make
// offline runs (no headless shell, so Qt WebEngine) makes none, and the run would wait without a word.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "host/basics/picture_source.h"
#include "host/titlehost/tick_clock.h"

namespace host {

class AnnouncementClock final : public TickClock {
public:
    static constexpr std::chrono::seconds kLongWait{10};

    AnnouncementClock(PictureSource& source, const std::atomic<bool>& stop,
                      std::function<void(const std::string& line)> say)
        : m_source(source), m_stop(stop), m_say(std::move(say)) {}
    void WaitForTick(std::int64_t tick) override;

private:
    PictureSource& m_source;
    const std::atomic<bool>& m_stop;
    const std::function<void(const std::string&)> m_say;
    bool m_said = false;
};

}  // namespace host
