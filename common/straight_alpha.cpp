#include "common/straight_alpha.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace frame {

namespace {

// kStraightTable[a][c]: the straight colour of premultiplied colour c at alpha a. 64 KiB, built once.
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

}  // namespace

void StraightenPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    const StraightTable& table = Straight();
    for (std::size_t x = 0; x < pixels; ++x, from += 4, to += 4) {
        const std::uint8_t alpha = from[3];
        // Most pixels of a title are fully opaque or fully transparent.
        if (alpha == 255) {
            if (to != from) std::memcpy(to, from, 4);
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

}  // namespace frame
