/*
 * Paints numbered test pictures on a background thread and hands out copies of the latest one. The
 * painter works in a private buffer, swaps it with the shared one under the mutex, then raises the
 * announcement count; Pull copies under the same mutex.
 */
#include "host/titlehost/synthetic_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace host {

namespace {

// Right and bottom are exclusive, and the rectangle is clipped to the picture, so callers may pass
// one that overhangs or is empty.
void Fill(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height, std::int32_t left,
          std::int32_t top, std::int32_t right, std::int32_t bottom, const std::uint8_t (&bgra)[4]) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (std::int32_t y = top; y < bottom; ++y) {
        // Rows are stored bottom-up: at height 1080, y = 0 lands in row 1079.
        std::uint8_t* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        for (std::int32_t x = left; x < right; ++x)
            std::memcpy(row + static_cast<std::size_t>(x) * 4, bgra, 4);
    }
}

}  // namespace

void PaintTestPicture(std::uint64_t number, double perSecond, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>& pixels) {
    // Clears what the buffer held before: after a swap it comes back with an older picture in it.
    pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    const std::int32_t top = height * 2 / 3;
    const std::int32_t strap = std::max(1, height / 6);
    constexpr std::uint8_t kStrap[4] = {40, 20, 10, 160};  // premultiplied: a dark blue at 63 %
    constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};
    constexpr std::uint8_t kOne[4] = {0, 255, 0, 255};
    constexpr std::uint8_t kZero[4] = {0, 0, 255, 255};
    Fill(pixels, width, height, 0, top, width, top + strap, kStrap);

    // The lower bound of 1 keeps a rate below one from giving a modulo by zero. Picture 75 at 50 a
    // second has phase 25 / 50 = 0.5; at 1920 x 1080 the block is 90 wide, so x = 0.5 * 1830 =
    // 915.
    const double phase = static_cast<double>(number % static_cast<std::uint64_t>(std::max(1.0, perSecond))) /
                         std::max(1.0, perSecond);
    const std::int32_t block = std::max(1, strap / 2);
    const std::int32_t x = static_cast<std::int32_t>(phase * std::max(1, width - block));
    Fill(pixels, width, height, x, top + strap / 4, x + block, top + strap / 4 + block, kWhite);

    const std::int32_t square = std::max(1, std::min(width / 16, strap / 4));
    for (int bit = 0; bit < 16; ++bit) {
        // Only the low 16 bits show: number 5 lights squares 13 and 15, and 65536 looks like 0.
        const bool set = (number >> (15 - bit) & 1) != 0;
        Fill(pixels, width, height, bit * square, top, bit * square + square, top + square,
             set ? kOne : kZero);
    }
}

SyntheticSource::SyntheticSource(std::int32_t width, std::int32_t height, double perSecond)
    : m_width(width),
      m_height(height),
      m_perSecond(perSecond),
      m_painter([this](std::stop_token stop) { Paint(stop); }) {}

SyntheticSource::~SyntheticSource() = default;

void SyntheticSource::Paint(std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> next;
    for (std::uint64_t number = 1; !stop.stop_requested(); ++number) {
        PaintTestPicture(number, m_perSecond, m_width, m_height, next);
        {
            const std::lock_guard lock(m_mutex);
            std::swap(m_picture, next);
        }
        // Raised after the swap, so whoever sees the new count finds that picture or a later one.
        m_announced.fetch_add(1);
        // Timed from the start, so painting time does not add up into drift.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(number / m_perSecond)));
    }
}

PullResult SyntheticSource::Pull(std::uint8_t* pixels, std::int64_t capacity) {
    const std::lock_guard lock(m_mutex);
    // Empty only until the painter's first swap. Capacity counts pixels, hence the factor 4.
    if (m_picture.empty()) {
        std::memset(pixels, 0, static_cast<std::size_t>(capacity) * 4);
        return {PullStatus::kNoPicture, 0, 0};
    }
    if (capacity < std::int64_t{m_width} * m_height) return {PullStatus::kTooSmall, m_width, m_height};
    std::memcpy(pixels, m_picture.data(), m_picture.size());
    return {PullStatus::kCopied, m_width, m_height};
}

}  // namespace host
