// What quenvarsrc does without GStreamer: a picture's way into a video frame, and the frames' times.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gst/frame_schedule.h"
#include "gst/picture_copy.h"

namespace {

using quenvarsrc::AlphaForm;
using quenvarsrc::CopyToFrame;
using quenvarsrc::FrameSchedule;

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

TEST(FrameSchedule, FramesStartAtExactFractionsOfASecondWithoutDrift) {
    const FrameSchedule ntsc(30000, 1001);
    EXPECT_EQ(ntsc.Start(0), 0u);
    EXPECT_EQ(ntsc.Start(1), 33'366'666u);
    EXPECT_EQ(ntsc.Start(30000), 1001'000'000'000u);  // exactly, after 16 minutes
    EXPECT_EQ(ntsc.Duration(0) + ntsc.Duration(1) + ntsc.Duration(2), ntsc.Start(3));
    const FrameSchedule pal(25, 1);
    EXPECT_EQ(pal.Start(25ull * 3600 * 24 * 365 * 100),
              3600ull * 24 * 365 * 100 * 1'000'000'000);  // a century
}

TEST(FrameSchedule, NextIsTheFrameInTurnUnlessTheClockIsPastIt) {
    const FrameSchedule schedule(25, 1);  // 40 ms frames
    constexpr std::uint64_t kMs = 1'000'000;
    EXPECT_EQ(schedule.Next(3, FrameSchedule::kNone), 3u);  // no clock: one after the other
    EXPECT_EQ(schedule.Next(3, 0), 3u);                     // early: wait for it
    EXPECT_EQ(schedule.Next(3, 159 * kMs), 3u);             // within its own period: on time
    EXPECT_EQ(schedule.Next(3, 160 * kMs), 4u);             // a whole frame late: the present one
    EXPECT_EQ(schedule.Next(3, 1000 * kMs), 25u);
}

}  // namespace
