/*
 * Fills the frame line by line: finds the picture row that belongs there, copies or straightens
 * the width both share, and zeroes the rest.
 */
#include "host/basics/picture_copy.h"

#include <algorithm>
#include <cstring>

#include "common/frame_form.h"
#include "common/straight_alpha.h"

namespace host {

void CopyToFrame(const std::uint8_t* picture, std::int32_t pictureWidth, std::int32_t pictureHeight,
                 std::uint8_t* frame, std::int32_t frameWidth, std::int32_t frameHeight,
                 std::size_t frameStride, AlphaForm form, std::int32_t pictureForm) {
    const bool topDown = (pictureForm & frame::kFrameTopDown) != 0;
    const bool straighten = form == AlphaForm::kStraight && (pictureForm & frame::kFrameStraight) == 0;
    // A negative size becomes 0 here, before the conversion to size_t would make it huge.
    const std::int32_t width = std::max(0, std::min(pictureWidth, frameWidth));
    const std::int32_t height = std::max(0, std::min(pictureHeight, frameHeight));
    const std::size_t copied = static_cast<std::size_t>(width) * 4;
    const std::size_t frameLine = static_cast<std::size_t>(frameWidth) * 4;
    for (std::int32_t y = 0; y < frameHeight; ++y) {
        std::uint8_t* line = frame + static_cast<std::size_t>(y) * frameStride;
        if (y >= height) {
            // Clears the line's pixels only; stride bytes beyond frameWidth x 4 stay untouched.
            std::memset(line, 0, frameLine);
            continue;
        }
        const std::uint8_t* source = picture + static_cast<std::size_t>(topDown ? y : pictureHeight - 1 - y) *
                                                   static_cast<std::size_t>(pictureWidth) * 4;
        if (straighten)
            frame::StraightenPixels(source, line, static_cast<std::size_t>(width));
        else
            std::memcpy(line, source, copied);
        std::memset(line + copied, 0, frameLine - copied);
    }
}

}  // namespace host
