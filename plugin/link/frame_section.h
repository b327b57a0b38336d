#pragma once

// One frame region as its creator holds it: the named shared memory, its mapping and the frame lock
// beside it. Everything goes at once when the object goes, names included, so a released region leaves
// nothing behind. The names can go earlier, once the renderer has both open: then not even a creator that
// is killed leaves them behind.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "platform/kernel/interprocess_mutex.h"
#include "platform/kernel/shared_memory.h"

namespace plugin::link {

class FrameSection {
public:
    // Creates region `name` sized for the geometry, with a fresh header (no picture ready) and its lock.
    // Throws std::invalid_argument for a geometry no region can describe (frame::GeometryError) and
    // std::system_error when the system refuses (the name exists, no memory).
    static FrameSection Create(const std::string& name, const frame::FrameGeometry& geometry);

    const std::string& Name() const { return m_name; }
    std::int32_t Size() const { return m_size; }
    frame::FrameHeader& Header() const { return *static_cast<frame::FrameHeader*>(m_view.Data()); }
    const std::uint8_t* Pixels() const {
        return static_cast<const std::uint8_t*>(m_view.Data()) + frame::kHeaderSize;
    }
    // Taken around every copy of the picture, by the renderer and by the reader.
    platform::InterprocessMutex& Lock() { return m_lock; }

    // What a reader's hand-over came to.
    enum class Read {
        kBusy,  // the lock was not had within the wait: nothing was read, the ready mark stays as it is
        kSame,  // read; no new picture was marked since the last read
        kNew,   // read; a new picture was marked, and the mark is taken
    };

    // The reader's side of a hand-over: under the frame lock, takes the ready mark and only then lets
    // `copy` read the pixels, so that a picture painted after this copy is always announced again. It never
    // reads without the lock: a renderer that holds it past kFrameLockTimeoutMs (stopped in the middle of
    // its copy, or copying a picture of hundreds of megabytes on a loaded machine) leaves the picture
    // announced for the next tick, rather than handing out half of one. Skipping keeps the wait short
    // whatever the picture's size, where a wait scaled to the size would hold the host's call and the
    // element's lock for seconds.
    template <typename Copy>
    Read ReadPicture(Copy&& copy) {
        const platform::InterprocessLock lock(&m_lock, std::chrono::milliseconds(frame::kFrameLockTimeoutMs));
        if (!lock.Locked()) return Read::kBusy;
        const bool marked = frame::TakeFrameReady(Header());
        copy(Pixels());
        return marked ? Read::kNew : Read::kSame;
    }

    // Takes the names of the region and its lock away; for when the renderer has both open, which the
    // first picture it marks proves. Idempotent.
    void RemoveNames() noexcept;
    bool NamesRemoved() const { return m_namesRemoved; }

    // Removes the names of regions and locks in /dev/shm whose creator has ended without removing them
    // (killed), at least `minimumAge` old. Returns the names removed.
    static std::vector<std::string> RemoveAbandoned(std::chrono::seconds minimumAge);

private:
    FrameSection(std::string name, std::int32_t size, platform::SharedMemory memory,
                 platform::MappedView view, platform::InterprocessMutex lock)
        : m_name(std::move(name)),
          m_size(size),
          m_memory(std::move(memory)),
          m_view(std::move(view)),
          m_lock(std::move(lock)) {}

    std::string m_name;
    std::int32_t m_size;
    platform::SharedMemory m_memory;
    platform::MappedView m_view;
    platform::InterprocessMutex m_lock;
    bool m_namesRemoved = false;
};

}  // namespace plugin::link
