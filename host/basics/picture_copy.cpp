#include "host/basics/picture_copy.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

namespace {

// kStraightTable[a][c]: the straight colour of premultiplied colour c at alpha a, round(c * 255 / a),
// at most 255 (a renderer's rounding can leave c a little above a). 64 KiB, built once.
using StraightTable = std::array<std::array<std::uint8_t, 256>, 256>;

const StraightTable& Straight() {
    static const StraightTable table = [] {
        StraightTable t{};
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                t[a][c] = static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}

void StraightenLine(const std::uint8_t* from, std::uint8_t* to, std::int32_t pixels,
                    const StraightTable& table) {
    for (std::int32_t x = 0; x < pixels; ++x, from += 4, to += 4) {
        const std::uint8_t alpha = from[3];
        // Most pixels of a title are fully opaque or fully transparent.
        if (alpha == 255) {
            std::memcpy(to, from, 4);
        } else if (alpha == 0) {
            std::memset(to, 0, 4);
        } else {
            const auto& row = table[alpha];
            to[0] = row[from[0]];
            to[1] = row[from[1]];
            to[2] = row[from[2]];
            to[3] = alpha;
        }
    }
}

}  // namespace

void CopyToFrame(const std::uint8_t* picture, std::int32_t pictureWidth, std::int32_t pictureHeight,
                 std::uint8_t* frame, std::int32_t frameWidth, std::int32_t frameHeight,
                 std::size_t frameStride, AlphaForm form) {
    const std::int32_t width = std::max(0, std::min(pictureWidth, frameWidth));
    const std::int32_t height = std::max(0, std::min(pictureHeight, frameHeight));
    const std::size_t copied = static_cast<std::size_t>(width) * 4;
    const std::size_t frameLine = static_cast<std::size_t>(frameWidth) * 4;
    const StraightTable& table = Straight();
    for (std::int32_t y = 0; y < frameHeight; ++y) {
        std::uint8_t* line = frame + static_cast<std::size_t>(y) * frameStride;
        if (y >= height) {
            std::memset(line, 0, frameLine);
            continue;
        }
        const std::uint8_t* source = picture + static_cast<std::size_t>(pictureHeight - 1 - y) *
                                                   static_cast<std::size_t>(pictureWidth) * 4;
        if (form == AlphaForm::kStraight)
            StraightenLine(source, line, width, table);
        else
            std::memcpy(line, source, copied);
        std::memset(line + copied, 0, frameLine - copied);
    }
}

}  // namespace host
