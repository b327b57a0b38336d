#pragma once

// Reading the stamp that the benchmark pages draw along their top edge (bench/pages/stamp.js says how):
// the page's frame number, Date.now() when it drew the frame, and the frame's page time.

#include <cstdint>
#include <optional>

namespace bench {

struct Stamp {
    std::uint64_t frame = 0;
    double drawnMs = 0;     // Date.now()
    double pageTimeMs = 0;  // the animation frame's time
};

inline constexpr int kStampBlockPixels = 16;
inline constexpr int kStampFrameDigits = 11;
inline constexpr int kStampTimeDigits = 16;
inline constexpr int kStampPageTimeDigits = 13;
inline constexpr int kStampBlocks = 2 + kStampFrameDigits + kStampTimeDigits + kStampPageTimeDigits + 1;

// The octal digit of each of the first `count` blocks of a strip: red, green and blue on or off.
template <typename PixelAt>
void ReadBlocks(PixelAt pixelAt, int* digits, int count) {
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* p = pixelAt(k * kStampBlockPixels + kStampBlockPixels / 2, kStampBlockPixels / 2);
        digits[k] = (p[2] > 127 ? 4 : 0) | (p[1] > 127 ? 2 : 0) | (p[0] > 127 ? 1 : 0);
    }
}

// `pixelAt(x, y)` gives the B, G, R, A bytes of column x of picture line y (0 = top). Nothing when the
// strip is not there (the engine's start document, a picture that is not the page's) or does not add up.
template <typename PixelAt>
std::optional<Stamp> ReadStamp(std::int32_t width, std::int32_t height, PixelAt pixelAt) {
    if (width < kStampBlocks * kStampBlockPixels || height < kStampBlockPixels) return std::nullopt;
    int digits[kStampBlocks];
    ReadBlocks(pixelAt, digits, kStampBlocks);
    if (digits[0] != 7 || digits[1] != 0) return std::nullopt;
    int check = 0;
    int next = 2;
    const auto number = [&](int count) {
        std::uint64_t value = 0;
        for (int k = 0; k < count; ++k, ++next) {
            value = value * 8 + static_cast<std::uint64_t>(digits[next]);
            check += digits[next];
        }
        return value;
    };
    Stamp stamp;
    stamp.frame = number(kStampFrameDigits);
    stamp.drawnMs = static_cast<double>(number(kStampTimeDigits));
    stamp.pageTimeMs = static_cast<double>(number(kStampPageTimeDigits)) / 100.0;
    if (check % 8 != digits[next]) return std::nullopt;
    return stamp;
}

// The strip of the CSS clock page (bench/pages/css_clock.html): the marking white and black blocks, then
// seven octal digits of the animations' time in tenths of a millisecond. The frame number is that time,
// so that pictures of one moment read as repeats.
inline constexpr int kCssClockDigits = 7;

template <typename PixelAt>
std::optional<Stamp> ReadCssClock(std::int32_t width, std::int32_t height, PixelAt pixelAt) {
    constexpr int kBlocks = 2 + kCssClockDigits;
    if (width < kBlocks * kStampBlockPixels || height < kStampBlockPixels) return std::nullopt;
    int digits[kBlocks];
    ReadBlocks(pixelAt, digits, kBlocks);
    if (digits[0] != 7 || digits[1] != 0) return std::nullopt;
    std::uint64_t tenths = 0;
    for (int k = 2; k < kBlocks; ++k) tenths = tenths * 8 + static_cast<std::uint64_t>(digits[k]);
    Stamp stamp;
    stamp.frame = tenths;
    stamp.pageTimeMs = static_cast<double>(tenths) / 10.0;
    return stamp;
}

}  // namespace bench
