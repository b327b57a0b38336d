// Host pictures as BT.601 limited-range frames: the colours, the line order, the chroma subsampling.

#include "host/titlehost/yuv_frame.h"

#include <gtest/gtest.h>

#include "tests/support/fake_source.h"

namespace {

using host::Chroma;
using testing_support::SolidPicture;

std::vector<std::uint8_t> Convert(const host::Picture* picture, std::int32_t width, std::int32_t height,
                                  Chroma chroma) {
    std::vector<std::uint8_t> frame;
    // The frame goes in empty, so the converter has to size it; the check below then holds for
    // each conversion in these tests.
    host::ConvertToYuv(picture, width, height, chroma, frame);
    EXPECT_EQ(frame.size(), host::YuvFrameBytes(width, height, chroma));
    return frame;
}

// A picture from pixels given top line first as B, G, R, A words.
host::Picture TopDown(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& pixels) {
    host::Picture picture = SolidPicture(width, height, 0);
    // Pixels are placed through PixelAt, so the tests need not know how a picture stores its
    // lines. `pixels` must hold width * height words.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(const_cast<std::uint8_t*>(picture.PixelAt(x, y)), &pixels[y * width + x], 4);
    return picture;
}

TEST(YuvFrame, KnownColours) {
    struct Case {
        const char* name;
        // Read as 0xAARRGGBB; on a little-endian machine its bytes lie in memory as B, G, R, A.
        std::uint32_t bgra;
        std::uint8_t y, cb, cr;
    };
    // Limited range puts luma in 16 to 235 with neutral chroma at 128: grey 0x80 gives 16 + 219 *
    // 128 / 255, rounded to 126. The half-alpha red is already multiplied, so its 0x80 is used as
    // it stands, giving 49; applying alpha again would darken it further.
    for (const Case& c : {
             Case{"black", 0xFF000000, 16, 128, 128},
             Case{"transparent: black beneath", 0x00000000, 16, 128, 128},
             Case{"white", 0xFFFFFFFF, 235, 128, 128},
             Case{"grey", 0xFF808080, 126, 128, 128},
             Case{"red", 0xFFFF0000, 81, 90, 240},
             Case{"green", 0xFF00FF00, 145, 54, 34},
             Case{"blue", 0xFF0000FF, 41, 240, 110},
             Case{"red at half alpha, premultiplied", 0x80800000, 49, 109, 184},
         }) {
        const host::Picture picture = SolidPicture(1, 1, c.bgra);
        // A single pixel has one Cb and one Cr in either layout, so both must give the same three
        // bytes.
        for (Chroma chroma : {Chroma::k444, Chroma::k420})
            EXPECT_EQ(Convert(&picture, 1, 1, chroma), (std::vector<std::uint8_t>{c.y, c.cb, c.cr}))
                << c.name;
    }
}

TEST(YuvFrame, LinesTopDownAndChromaAveragedOverTwoByTwo) {
    constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    const host::Picture picture = TopDown(2, 2, {kRed, kRed, kBlue, kBlue});
    // The planes follow each other: four Y, four Cb, four Cr. Red's 81 comes before blue's 41 only
    // if the top line is written first.
    EXPECT_EQ(Convert(&picture, 2, 2, Chroma::k444),
              (std::vector<std::uint8_t>{81, 81, 41, 41, 90, 90, 240, 240, 240, 240, 110, 110}));
    // One Cb and one Cr for the block: the matrix applied to the mean colour, rounded once.
    EXPECT_EQ(Convert(&picture, 2, 2, Chroma::k420), (std::vector<std::uint8_t>{81, 81, 41, 41, 165, 175}));

    // An odd width: the last chroma sample covers the last column alone.
    const host::Picture odd = TopDown(3, 1, {kRed, kRed, kBlue});
    // Chroma width rounds up, (3 + 1) / 2 = 2, so the frame has 3 + 2 + 2 = 7 bytes.
    EXPECT_EQ(Convert(&odd, 3, 1, Chroma::k420), (std::vector<std::uint8_t>{81, 81, 41, 90, 240, 240, 110}));
}

TEST(YuvFrame, APictureOfAnotherSizeSitsTopLeftOverBlack) {
    constexpr std::uint32_t kWhite = 0xFFFFFFFF;
    const host::Picture small = TopDown(1, 1, {kWhite});
    // The picture is neither stretched nor centred: the three pixels it leaves uncovered are
    // black, Y 16 with chroma 128.
    EXPECT_EQ(Convert(&small, 2, 2, Chroma::k444),
              (std::vector<std::uint8_t>{235, 16, 16, 16, 128, 128, 128, 128, 128, 128, 128, 128}));
    const host::Picture large = TopDown(2, 2, {kWhite, 0, 0, 0});
    // A larger picture is cropped, not scaled: mixing in its dark pixels would pull luma below
    // 235.
    EXPECT_EQ(Convert(&large, 1, 1, Chroma::k444), (std::vector<std::uint8_t>{235, 128, 128}));
    // A null picture is valid input and gives a whole black frame.
    EXPECT_EQ(Convert(nullptr, 1, 2, Chroma::k444), (std::vector<std::uint8_t>{16, 16, 128, 128, 128, 128}));
}

}  // namespace
