#include "host/titlehost/yuv_frame.h"

#include <algorithm>

namespace host {

namespace {

// The BT.601 limited-range matrix for 8-bit R'G'B', in units of 1/65536. Each chroma row sums to 0, so
// every grey has Cb = Cr = 128 exactly.
constexpr std::int64_t kScale = 65536;
constexpr std::int64_t kY[3] = {16829, 33039, 6416};  // R, G, B
constexpr std::int64_t kCb[3] = {-9714, -19070, 28784};
constexpr std::int64_t kCr[3] = {28784, -24103, -4681};

// round(value / divisor), halves up, for a positive divisor and a value of either sign.
std::int64_t RoundedQuotient(std::int64_t value, std::int64_t divisor) {
    const std::int64_t twice = 2 * value + divisor;
    const std::int64_t quotient = twice / (2 * divisor);
    return (twice % (2 * divisor) < 0) ? quotient - 1 : quotient;
}

std::uint8_t Level(std::int64_t offset, const std::int64_t (&row)[3], std::int64_t r, std::int64_t g,
                   std::int64_t b, std::int64_t count) {
    const std::int64_t value = offset + RoundedQuotient(row[0] * r + row[1] * g + row[2] * b, count * kScale);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// The picture's lines top-down as the frame needs them, or null where the frame lies outside it.
class PictureLines {
public:
    PictureLines(const Picture* picture) : m_picture(picture) {}

    const std::uint8_t* Line(std::int32_t y) const {
        if (m_picture == nullptr || y >= m_picture->height) return nullptr;
        return m_picture->PixelAt(0, y);
    }
    std::int32_t Width() const { return m_picture == nullptr ? 0 : m_picture->width; }

private:
    const Picture* m_picture;
};

}  // namespace

std::size_t YuvFrameBytes(std::int32_t width, std::int32_t height, Chroma chroma) {
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (chroma == Chroma::k444) return 3 * luma;
    return luma + 2 * static_cast<std::size_t>((width + 1) / 2) * static_cast<std::size_t>((height + 1) / 2);
}

void ConvertToYuv(const Picture* picture, std::int32_t width, std::int32_t height, Chroma chroma,
                  std::vector<std::uint8_t>& frame) {
    frame.resize(YuvFrameBytes(width, height, chroma));
    const PictureLines lines(picture);
    const std::int32_t inside = std::min(width, lines.Width());
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::int32_t chromaWidth = chroma == Chroma::k444 ? width : (width + 1) / 2;
    const std::int32_t chromaHeight = chroma == Chroma::k444 ? height : (height + 1) / 2;
    const std::size_t chromaPlane =
        static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaHeight);
    std::uint8_t* const planeY = frame.data();
    std::uint8_t* const planeCb = planeY + luma;
    std::uint8_t* const planeCr = planeCb + chromaPlane;

    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = lines.Line(y);
        std::uint8_t* out = planeY + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            if (line == nullptr || x >= inside) {
                out[x] = Level(16, kY, 0, 0, 0, 1);
                continue;
            }
            const std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
            out[x] = Level(16, kY, p[2], p[1], p[0], 1);
        }
    }

    // Chroma of a block of 1 x 1 (4:4:4) or up to 2 x 2 pixels (4:2:0): the matrix applied to their mean,
    // rounded once. Pixels outside the picture count as black.
    const std::int32_t step = chroma == Chroma::k444 ? 1 : 2;
    for (std::int32_t cy = 0; cy < chromaHeight; ++cy) {
        for (std::int32_t cx = 0; cx < chromaWidth; ++cx) {
            std::int64_t r = 0, g = 0, b = 0, count = 0;
            for (std::int32_t y = cy * step; y < std::min(height, cy * step + step); ++y) {
                const std::uint8_t* line = lines.Line(y);
                for (std::int32_t x = cx * step; x < std::min(width, cx * step + step); ++x) {
                    ++count;
                    if (line == nullptr || x >= inside) continue;
                    const std::uint8_t* p = line + static_cast<std::size_t>(x) * 4;
                    r += p[2];
                    g += p[1];
                    b += p[0];
                }
            }
            const std::size_t at = static_cast<std::size_t>(cy) * chromaWidth + cx;
            planeCb[at] = Level(128, kCb, r, g, b, count);
            planeCr[at] = Level(128, kCr, r, g, b, count);
        }
    }
}

}  // namespace host
