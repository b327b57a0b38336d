/*
 * Saves pictures as PNG files under three independent rules: at every tick, at every Nth new
 * picture, and at listed times. One tick can therefore write several files of the same picture.
 * The constructor sorts the times, so OnTick can walk them with an index that only moves forward,
 * and Save writes each file and records its path, or throws.
 */
#include "host/titlehost/png_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/titlehost/output_files.h"
#include "tools/picture_png.h"

namespace host {

PngOutput::PngOutput(std::string folder, std::int64_t every, std::vector<double> times, bool everyTick)
    : m_folder(std::move(folder)), m_every(every), m_everyTick(everyTick), m_times(std::move(times)) {
    std::sort(m_times.begin(), m_times.end());
    // std::unique drops only equal neighbours, so it relies on the sort above.
    m_times.erase(std::unique(m_times.begin(), m_times.end()), m_times.end());
    MakeWritableFolder(m_folder);
}

void PngOutput::OnTick(const TickReport& report) {
    if (report.picture == nullptr) return;
    if (m_everyTick) {
        char name[40];
        std::snprintf(name, sizeof name, "tick_%06lld.png", static_cast<long long>(report.tick));
        Save(*report.picture, name);
    }
    // The count of pulled pictures includes this one: with m_every 3, pictures 1, 4 and 7 are
    // saved. Testing m_every first keeps a 0 out of the remainder.
    if (report.isNew && m_every > 0 &&
        (report.stats->pulled - 1) % static_cast<std::uint64_t>(m_every) == 0) {
        char name[40];
        std::snprintf(name, sizeof name, "picture_%06llu.png",
                      static_cast<unsigned long long>(report.stats->pulled));
        Save(*report.picture, name);
    }
    // Several times may fall into one tick: each gets its file of the same picture.
    for (; m_nextTime < m_times.size() && m_times[m_nextTime] <= report.seconds + 1e-9; ++m_nextTime) {
        char name[40];
        std::snprintf(name, sizeof name, "at_%08.3fs.png", m_times[m_nextTime]);
        Save(*report.picture, name);
    }
}

void PngOutput::Save(const Picture& picture, const std::string& name) {
    const std::string path = (std::filesystem::path(m_folder) / name).string();
    if (!tools::SavePicturePng(picture.Data(), picture.width, picture.height, path))
        throw OutputError("cannot write " + path);
    m_written.push_back(path);
}

}  // namespace host
