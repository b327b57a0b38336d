#pragma once

// The program's icon (icon 128): the window's big and small icon and the About box's picture, in the 16
// colours of the standard palette, with a transparent surround.

#include <vector>

#include "platform/kernel/basic_types.h"

namespace plugin {

inline constexpr UINT kProgramIconId = 128;

struct IconPixel {
    BYTE red;
    BYTE green;
    BYTE blue;
    BYTE alpha;
};

// `side` is 16 or 32 (any other side gets the nearer of the two); rows from the top, left to right.
std::vector<IconPixel> ProgramIcon(int side);

}  // namespace plugin
