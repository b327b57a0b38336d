#pragma once

// The frame region: the only data the plug-in and the renderer share. A 40-byte header followed by one
// picture of width x height pixels, 4 bytes each (B, G, R, A), rows stored bottom-up.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace frame {

struct FrameHeader {
    std::uint64_t headerSize;  // 40, offset of the pixel area
    std::int32_t width;
    std::int32_t height;
    std::int32_t topCrop;
    std::int32_t bottomCrop;
    std::int32_t leftCrop;
    std::int32_t rightCrop;
    std::uint8_t frameReady;  // 1 after a paint, 0 after a read
    std::uint8_t reserved[7];
};

inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::size_t kBytesPerPixel = 4;

static_assert(sizeof(FrameHeader) == kHeaderSize);
static_assert(offsetof(FrameHeader, headerSize) == 0);
static_assert(offsetof(FrameHeader, width) == 8);
static_assert(offsetof(FrameHeader, height) == 12);
static_assert(offsetof(FrameHeader, topCrop) == 16);
static_assert(offsetof(FrameHeader, bottomCrop) == 20);
static_assert(offsetof(FrameHeader, leftCrop) == 24);
static_assert(offsetof(FrameHeader, rightCrop) == 28);
static_assert(offsetof(FrameHeader, frameReady) == 32);
static_assert(offsetof(FrameHeader, reserved) == 33);
static_assert(std::atomic_ref<std::uint8_t>::is_always_lock_free);

// The name of the mutex that keeps the writer's and the reader's copies of the picture apart. The plug-in
// creates it beside the region; a region without it is written and read unguarded.
inline std::string FrameLockName(std::string_view regionName) {
    return std::string(regionName) + ".lock";
}

// How long either side waits for the other's copy. A copy takes a few milliseconds; the margin covers a
// peer that the scheduler put aside in the middle of one on a loaded machine. A peer that is stopped (not
// dead: a dead owner's mutex is taken over at once), or copies a picture too large for the wait, delays
// the other side no longer than this: the side that did not get the lock leaves the picture alone and
// tries again at its next tick.
inline constexpr int kFrameLockTimeoutMs = 250;

// Picture size and crop margins at the moment of a launch.
struct FrameGeometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t topCrop = 0;
    std::int32_t bottomCrop = 0;
    std::int32_t leftCrop = 0;
    std::int32_t rightCrop = 0;

    std::int32_t ViewWidth() const { return width + leftCrop + rightCrop; }
    std::int32_t ViewHeight() const { return height + topCrop + bottomCrop; }
    bool operator==(const FrameGeometry&) const = default;
};

// Empty when the geometry can be described by a region: no negative value, a region size S that fits a
// signed 32-bit number and a page view whose sides fit one too. Otherwise a one-line reason.
std::string GeometryError(const FrameGeometry& geometry);

// The largest page view (picture plus crop margins) the renderer is started for. The engine draws a view
// of at most kMaxViewSide pixels a side; 8192 x 8192 renders here, slowly (a first picture after about
// 15 s, 1.4 GB for a capture of it). Every picture is held several times over (the region, the engine's
// view, the hosts' buffers): beyond kMaxViewPixels each copy would want a gigabyte or more.
inline constexpr std::int64_t kMaxViewSide = 16384;
inline constexpr std::int64_t kMaxViewPixels = 8192 * 8192;

// Empty when the engine can render the geometry's page view: GeometryError has nothing against it and
// the view is within kMaxViewSide and kMaxViewPixels. Otherwise a one-line reason.
std::string RenderableError(const FrameGeometry& geometry);

// S = 40 + W x H x 4. Throws std::invalid_argument with GeometryError's text for a geometry it refuses,
// so a size never wraps around.
std::int32_t RegionSize(const FrameGeometry& geometry);

// Offset of the pixel in column x and picture line y (0 = top).
constexpr std::size_t PixelOffset(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y) {
    return kHeaderSize + (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             kBytesPerPixel;
}

FrameGeometry ReadGeometry(const FrameHeader& header);

// Writes a fresh header (frameReady 0, reserved bytes 0) for the geometry.
void WriteHeader(FrameHeader& header, const FrameGeometry& geometry);

// frameReady is the one field both programs write. The writer's store releases the rows it copied
// before it; the reader's load acquires them.
inline void PublishFrame(FrameHeader& header) {
    std::atomic_ref<std::uint8_t>(header.frameReady).store(1, std::memory_order_release);
}
inline bool IsFrameReady(FrameHeader& header) {
    return std::atomic_ref<std::uint8_t>(header.frameReady).load(std::memory_order_acquire) != 0;
}
inline void ClearFrameReady(FrameHeader& header) {
    std::atomic_ref<std::uint8_t>(header.frameReady).store(0, std::memory_order_release);
}
// Clears the mark and says whether it was set.
inline bool TakeFrameReady(FrameHeader& header) {
    return std::atomic_ref<std::uint8_t>(header.frameReady).exchange(0, std::memory_order_acq_rel) != 0;
}

}  // namespace frame
