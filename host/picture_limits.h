#pragma once

// The largest page a host puts on air. The browser engine draws a view of at most kMaxViewSide pixels a
// side, and every picture is held several times over (the region, the renderer's view, the host's
// buffers): a view of 20000 x 20000 would want gigabytes for each and stall every step that touches it.
// Refused before anything starts.

#include <cstdint>
#include <string>

#include "common/frame_region.h"

namespace host {

inline constexpr std::int64_t kMaxViewSide = 16384;
inline constexpr std::int64_t kMaxViewPixels = 8192 * 8192;

// Empty when the picture and its crop margins fit; else why not, for the user.
inline std::string PictureLimitError(const frame::FrameGeometry& g) {
    const std::int64_t width = std::int64_t{g.width} + g.leftCrop + g.rightCrop;
    const std::int64_t height = std::int64_t{g.height} + g.topCrop + g.bottomCrop;
    const std::string view = std::to_string(width) + " x " + std::to_string(height);
    if (width > kMaxViewSide || height > kMaxViewSide)
        return "the page view of " + view + " pixels (picture plus crop margins) is larger than " +
               std::to_string(kMaxViewSide) + " pixels a side";
    if (width * height > kMaxViewPixels)
        return "the page view of " + view + " pixels (picture plus crop margins) has more than " +
               std::to_string(kMaxViewPixels) + " pixels";
    return {};
}

}  // namespace host
