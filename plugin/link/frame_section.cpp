#include "plugin/link/frame_section.h"

namespace plugin::link {

FrameSection FrameSection::Create(const std::string& name, const frame::FrameGeometry& geometry) {
    const std::int32_t size = frame::RegionSize(geometry);
    platform::SharedMemory memory = platform::SharedMemory::Create(name, static_cast<std::size_t>(size));
    platform::MappedView view(memory, static_cast<std::size_t>(size));
    frame::WriteHeader(*static_cast<frame::FrameHeader*>(view.Data()), geometry);
    // The lock exists before the renderer starts, so the renderer always finds it.
    platform::InterprocessMutex lock = platform::InterprocessMutex::Create(frame::FrameLockName(name));
    return FrameSection(name, size, std::move(memory), std::move(view), std::move(lock));
}

}  // namespace plugin::link
