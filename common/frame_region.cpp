/*
 * Vets picture geometry and copies it to and from the region's header. GeometryError is the base
 * test, and both RenderableError and RegionSize run it before doing anything else. RenderableError
 * then applies the engine's tighter limits and reports by text, while RegionSize turns a refusal
 * into an exception. ReadGeometry and WriteHeader copy the six fields without checking them, so a
 * geometry read from a header still has to pass one of the tests.
 */
#include "common/frame_region.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace frame {

std::string GeometryError(const FrameGeometry& g) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Field {
        const char* name;
        std::int32_t value;
    };
    for (const Field& f : {Field{"width", g.width}, Field{"height", g.height}, Field{"top crop", g.topCrop},
                           Field{"bottom crop", g.bottomCrop}, Field{"left crop", g.leftCrop},
                           Field{"right crop", g.rightCrop}}) {
        // The first negative field in this order is the one reported; zero passes, for the
        // picture's sides as well as for the margins.
        if (f.value < 0) return std::string("the ") + f.name + " " + std::to_string(f.value) + " is negative";
    }
    const std::int64_t size = static_cast<std::int64_t>(kHeaderSize) +
                              std::int64_t{g.width} * std::int64_t{g.height} * std::int64_t{kBytesPerPixel};
    if (size > kMax) {
        return "a picture of " + std::to_string(g.width) + " x " + std::to_string(g.height) +
               " pixels needs a frame region of " + std::to_string(size) + " bytes, more than " +
               std::to_string(kMax);
    }
    // Summed in 64 bits because the margins can push a side past 32 bits; ViewWidth and ViewHeight
    // add in 32 bits and rely on this check.
    const std::int64_t viewWidth = std::int64_t{g.width} + g.leftCrop + g.rightCrop;
    const std::int64_t viewHeight = std::int64_t{g.height} + g.topCrop + g.bottomCrop;
    if (viewWidth > kMax || viewHeight > kMax) {
        return "the page view of " + std::to_string(viewWidth) + " x " + std::to_string(viewHeight) +
               " pixels (picture plus crop margins) is too large";
    }
    return {};
}

std::string RenderableError(const FrameGeometry& g) {
    // Must come first: only an accepted geometry has view sides that the 32-bit sums below can
    // hold.
    if (std::string error = GeometryError(g); !error.empty()) return error;
    const std::int64_t width = g.ViewWidth(), height = g.ViewHeight();
    const std::string view = "the page view of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels (picture plus crop margins)";
    if (width > kMaxViewSide || height > kMaxViewSide)
        return view + " is larger than " + std::to_string(kMaxViewSide) + " pixels a side";
    // Both limits count: 16384 x 4096 is exactly 67108864 pixels and passes, 16384 x 4097 passes
    // the side test but fails here.
    if (width * height > kMaxViewPixels)
        return view + " has more than " + std::to_string(kMaxViewPixels) + " pixels";
    return {};
}

std::int32_t RegionSize(const FrameGeometry& geometry) {
    if (std::string error = GeometryError(geometry); !error.empty()) throw std::invalid_argument(error);
    // For 1920 x 1080 this is 40 + 8294400 = 8294440 bytes.
    return static_cast<std::int32_t>(kHeaderSize) + geometry.width * geometry.height * 4;
}

FrameGeometry ReadGeometry(const FrameHeader& h) {
    return {h.width, h.height, h.topCrop, h.bottomCrop, h.leftCrop, h.rightCrop};
}

void WriteHeader(FrameHeader& header, const FrameGeometry& g) {
    // Also clears frameReady, so a picture already marked as ready loses its mark; write the
    // header before publishing.
    std::memset(&header, 0, sizeof header);
    header.headerSize = kHeaderSize;
    header.width = g.width;
    header.height = g.height;
    header.topCrop = g.topCrop;
    header.bottomCrop = g.bottomCrop;
    header.leftCrop = g.leftCrop;
    header.rightCrop = g.rightCrop;
}

}  // namespace frame
