#pragma once

// Pictures of the run as PNG files in a folder: every Nth new picture ("picture_000001.png" is the
// first), the picture on air at given host times ("at_0002.500s.png"), or at the first picture after such
// a time when none has arrived yet, and the picture on air at every tick from the first picture on,
// named by its tick ("tick_000050.png" is 2 s into a run at 25 a second), so the files keep the run's time.

#include <cstdint>
#include <string>
#include <vector>

#include "host/titlehost/run_loop.h"

namespace host {

class PngOutput final : public PictureOutput {
public:
    // `every` 0: no pictures by count. `times` in seconds, in any order. Creates the folder; throws
    // OutputError when it cannot, or cannot write into it.
    PngOutput(std::string folder, std::int64_t every, std::vector<double> times, bool everyTick = false);

    void OnTick(const TickReport& report) override;

    const std::vector<std::string>& Written() const { return m_written; }

private:
    void Save(const Picture& picture, const std::string& name);

    const std::string m_folder;
    const std::int64_t m_every;
    const bool m_everyTick;
    std::vector<double> m_times;
    std::size_t m_nextTime = 0;
    std::vector<std::string> m_written;
};

}  // namespace host
