#pragma once

// The element type's picture (bitmap 1138): 16 x 16 pixels that the host shows beside the type name.

#include <array>

#include "platform/kernel/basic_types.h"

namespace plugin {

inline constexpr UINT kTypePictureId = 1138;
inline constexpr int kTypePictureSide = 16;

struct PicturePixel {
    BYTE red;
    BYTE green;
    BYTE blue;
};

using TypePicturePixels = std::array<PicturePixel, kTypePictureSide * kTypePictureSide>;

// Row by row from the top row, each row left to right.
const TypePicturePixels& TypePicture();

}  // namespace plugin
