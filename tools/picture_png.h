#pragma once

// Saves the region's picture as a PNG file.

#include <string>

#include "common/frame_region.h"

namespace tools {

// `pixels` is the region's picture of `width` x `height` (bottom-up B, G, R, A, premultiplied). Returns
// false when the file cannot be written.
bool SavePicturePng(const unsigned char* pixels, std::int32_t width, std::int32_t height,
                    const std::string& path);

}  // namespace tools
