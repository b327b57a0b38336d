#pragma once

// The clock of an offline run: tick n comes when the source has announced picture n, as soon as the page's
// picture is made, not at a time of the wall clock. The run loop then takes each picture at its own tick,
// none skipped and none repeated. A wait gives way to a stop or to a source that has failed, so that the
// loop can end the run.

#include <atomic>
#include <cstdint>

#include "host/basics/picture_source.h"
#include "host/titlehost/tick_clock.h"

namespace host {

class AnnouncementClock final : public TickClock {
public:
    AnnouncementClock(PictureSource& source, const std::atomic<bool>& stop)
        : m_source(source), m_stop(stop) {}
    void WaitForTick(std::int64_t tick) override;

private:
    PictureSource& m_source;
    const std::atomic<bool>& m_stop;
};

}  // namespace host
