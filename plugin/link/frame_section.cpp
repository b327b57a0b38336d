/*
 * Creates a named frame region together with its lock, and clears away names that ended creators
 * left behind. Create sizes and maps the memory, writes the header, then makes the lock and moves
 * all of it into the returned object. The cleanup relies on the shape of the names to pick out its
 * own objects.
 */
#include "plugin/link/frame_section.h"

#include <cctype>

namespace plugin::link {

namespace {

// A region's name is a GUID's text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; its lock's
// adds ".lock".
bool IsRegionObjectName(std::string_view name) {
    if (name.ends_with(".lock")) name.remove_suffix(5);
    constexpr std::string_view kShape = "{00000000-0000-0000-0000-000000000000}";
    // The lengths must match before the loop, which indexes both texts with one counter.
    if (name.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // isxdigit also accepts a to f, so islower turns those away: 'A' fits, 'a' does not.
        const bool fits = kShape[i] == '0' ? std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)
                                           : c == kShape[i];
        if (!fits) return false;
    }
    return true;
}

}  // namespace

FrameSection FrameSection::Create(const std::string& name, const frame::FrameGeometry& geometry) {
    const std::int32_t size = frame::RegionSize(geometry);
    platform::SharedMemory memory = platform::SharedMemory::Create(name, static_cast<std::size_t>(size));
    platform::MappedView view(memory, static_cast<std::size_t>(size));
    frame::WriteHeader(*static_cast<frame::FrameHeader*>(view.Data()), geometry);
    // The lock exists before the renderer starts, so the renderer always finds it.
    platform::InterprocessMutex lock = platform::InterprocessMutex::Create(frame::FrameLockName(name));
    return FrameSection(name, size, std::move(memory), std::move(view), std::move(lock));
}

void FrameSection::RemoveNames() noexcept {
    m_lock.RemoveName();
    m_memory.RemoveName();
    m_namesRemoved = true;
}

std::vector<std::string> FrameSection::RemoveAbandoned(std::chrono::seconds minimumAge) {
    // The name test keeps other programs' shared memory out of the removal.
    return platform::RemoveAbandonedSharedMemory(IsRegionObjectName, minimumAge);
}

}  // namespace plugin::link
