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

void StraightenEach(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels,
                    const StraightTable& table) {
    for (std::size_t x = 0; x < pixels; ++x, from += 4, to += 4) {
        const std::uint8_t alpha = from[3];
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

}  // namespace

void StraightenPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    const StraightTable& table = Straight();
    // Most pixels of a title are fully opaque or fully transparent, and come in long runs: eight at a time
    // that are all opaque are copied as they are.
    constexpr std::size_t kRun = 8;
    constexpr std::uint64_t kOpaque = 0xFF000000FF000000u;
    std::size_t x = 0;
    for (; x + kRun <= pixels; x += kRun) {
        std::uint64_t two[kRun / 2];
        std::memcpy(two, from + x * 4, sizeof two);
        if ((two[0] & two[1] & two[2] & two[3] & kOpaque) == kOpaque) {
            if (to != from) std::memcpy(to + x * 4, two, sizeof two);
        } else {
            StraightenEach(from + x * 4, to + x * 4, kRun, table);
        }
    }
    StraightenEach(from + x * 4, to + x * 4, pixels - x, table);
}

}  // namespace frame
