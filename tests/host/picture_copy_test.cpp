// A picture of the element on its way out into a top-down B, G, R, A frame.

#include "host/basics/picture_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using host::AlphaForm;
using host::CopyToFrame;

using Pixel = std::array<std::uint8_t, 4>;  // B, G, R, A

TEST(CopyToFrame, StraightAlphaFromPremultiplied) {
    struct Case {
        Pixel premultiplied;
        Pixel straight;
    };
    for (const Case& c : {
             Case{{10, 20, 30, 255}, {10, 20, 30, 255}},       // opaque: as it is
             Case{{0, 0, 0, 0}, {0, 0, 0, 0}},                 // transparent
             Case{{7, 7, 7, 0}, {0, 0, 0, 0}},                 // no colour where nothing shows
             Case{{64, 0, 128, 128}, {128, 0, 255, 128}},      // half: colours doubled, rounded
             Case{{1, 0, 1, 1}, {255, 0, 255, 1}},             // the faintest alpha
             Case{{200, 100, 50, 100}, {255, 255, 128, 100}},  // above alpha (rounding): at most 255
         }) {
        Pixel frame{};
        CopyToFrame(c.premultiplied.data(), 1, 1, frame.data(), 1, 1, 4, AlphaForm::kStraight);
        EXPECT_EQ(frame, c.straight) << int(c.premultiplied[0]) << "," << int(c.premultiplied[3]);
        CopyToFrame(c.premultiplied.data(), 1, 1, frame.data(), 1, 1, 4, AlphaForm::kPremultiplied);
        EXPECT_EQ(frame, c.premultiplied);
    }
    // Every straight colour survives the round trip through premultiplication within its rounding.
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int colour = 0; colour < 256; ++colour) {
            const auto premultiplied = static_cast<std::uint8_t>((colour * alpha + 127) / 255);
            const Pixel in{premultiplied, 0, 0, static_cast<std::uint8_t>(alpha)};
            Pixel out{};
            CopyToFrame(in.data(), 1, 1, out.data(), 1, 1, 4, AlphaForm::kStraight);
            ASSERT_LE(std::abs(out[0] - colour), 255 / alpha / 2 + 1) << colour << " at alpha " << alpha;
        }
}

TEST(CopyToFrame, BottomUpPictureBecomesTopDownLinesOfTheFramesStride) {
    // A 3 x 2 picture, bottom line first; each pixel's blue names its place in the top-down picture.
    const std::vector<std::uint8_t> picture = {3, 0, 0, 255, 4, 0, 0, 255, 5, 0, 0, 255,
                                               0, 0, 0, 255, 1, 0, 0, 255, 2, 0, 0, 255};
    std::vector<std::uint8_t> frame(2 * 16, 0xEE);  // 16-byte lines: 4 bytes of padding each
    CopyToFrame(picture.data(), 3, 2, frame.data(), 3, 2, 16, AlphaForm::kStraight);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(frame[y * 16 + x * 4], y * 3 + x) << x << "," << y;
    EXPECT_EQ(frame[12], 0xEE);  // the padding is not the picture's
}

TEST(CopyToFrame, APictureOfAnotherSizeSitsTopLeftOverTransparency) {
    const std::vector<std::uint8_t> opaque(2 * 2 * 4, 255);
    std::vector<std::uint8_t> frame(3 * 3 * 4, 0xEE);
    CopyToFrame(opaque.data(), 2, 2, frame.data(), 3, 3, 12, AlphaForm::kStraight);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(frame[(y * 3 + x) * 4 + 3], x < 2 && y < 2 ? 255 : 0) << x << "," << y;

    std::vector<std::uint8_t> small(1 * 1 * 4, 0xEE);
    CopyToFrame(opaque.data(), 2, 2, small.data(), 1, 1, 4, AlphaForm::kPremultiplied);
    EXPECT_EQ(small, std::vector<std::uint8_t>(4, 255));
}

}  // namespace
