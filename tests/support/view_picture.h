#pragma once

// Test pictures whose every pixel names its own place, so a wrong row or column shows at once.

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {

// B, G, R, A of the view pixel at column x, line y (line 0 = top): x in B and G, y in R and A.
inline std::uint32_t ViewPixel(int x, int y) {
    return static_cast<std::uint32_t>(x & 0xFF) | static_cast<std::uint32_t>((x >> 8) & 0xFF) << 8 |
           static_cast<std::uint32_t>(y & 0xFF) << 16 | static_cast<std::uint32_t>((y >> 8) & 0xFF) << 24;
}

// A width x height picture, top line first, as the engine paints it.
inline std::vector<std::uint32_t> MakeViewPicture(int width, int height) {
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture[static_cast<std::size_t>(y) * width + x] = ViewPixel(x, y);
    return picture;
}

// The two colours the fake renderer's --alternate paints whole pictures in, one after the other.
inline constexpr std::uint32_t kAlternateColours[2] = {0xFF102030u, 0xFFA0B0C0u};

inline std::uint32_t ReadPixel(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace testing_support
