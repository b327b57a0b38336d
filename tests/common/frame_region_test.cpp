/*
 * Pins down the memory layout of a frame region: a 40-byte header, then rows of four-byte pixels
 * stored bottom row first. The first tests check sizes, header fields and pixel offsets, the later
 * ones which geometries are refused and with what message. A region is limited by its byte count
 * in 32 bits, a renderable view more tightly, by its sides and its pixel count.
 */
#include "common/frame_region.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using frame::FrameGeometry;

TEST(FrameRegion, HeaderOfA720x576Element) {
    const FrameGeometry geometry{720, 576, 10, 20, 30, 40};
    // 40 + 720 * 576 * 4; the crop margins take no room in the region.
    EXPECT_EQ(frame::RegionSize(geometry), 1658920);

    frame::FrameHeader header;
    // Filled with a non-zero pattern first, so that a field WriteHeader left unset would not pass
    // for a zero.
    std::memset(&header, 0xAB, sizeof header);
    frame::WriteHeader(header, geometry);
    EXPECT_EQ(header.headerSize, 40u);
    EXPECT_EQ(frame::ReadGeometry(header), geometry);
    EXPECT_EQ(header.frameReady, 0);
    for (unsigned char byte : header.reserved) EXPECT_EQ(byte, 0);
    // The view is the picture plus its margins: 720 + 30 + 40 across, 576 + 10 + 20 down.
    EXPECT_EQ(geometry.ViewWidth(), 790);
    EXPECT_EQ(geometry.ViewHeight(), 606);
}

TEST(FrameRegion, EmptyPictureStillHasAHeader) {
    EXPECT_EQ(frame::RegionSize({0, 0}), 40);
    EXPECT_EQ(frame::RegionSize({0, 576}), 40);
}

TEST(FrameRegion, PixelAddressIsBottomUp) {
    // Row y starts at 40 + (height - 1 - y) * width * 4, so the last row of the picture comes
    // directly after the header.
    EXPECT_EQ(frame::PixelOffset(720, 576, 0, 575), 40u);                   // bottom-left
    EXPECT_EQ(frame::PixelOffset(720, 576, 0, 0), 40u + 575u * 720u * 4u);  // top-left
    EXPECT_EQ(frame::PixelOffset(720, 576, 719, 575), 40u + 719u * 4u);
    EXPECT_EQ(frame::PixelOffset(1, 1, 0, 0), 40u);
}

TEST(FrameRegion, RefusesWhatCannotBeARegion) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        FrameGeometry geometry;
        const char* mentions;
    };
    // The byte cases must be computed in more than 32 bits to be caught at all. In the view cases
    // the picture is small, but adding the margins to it passes the 32-bit maximum.
    const Case refused[] = {
        {{-1, 10}, "width"},
        {{10, -1}, "height"},
        {{10, 10, -1, 0, 0, 0}, "top crop"},
        {{10, 10, 0, -1, 0, 0}, "bottom crop"},
        {{10, 10, 0, 0, -1, 0}, "left crop"},
        {{10, 10, 0, 0, 0, -1}, "right crop"},
        {{32768, 16384}, "bytes"},  // exactly 2^31 + 40
        {{65536, 65536}, "bytes"},  // wraps to 40 in 32-bit arithmetic
        {{23171, 23171}, "bytes"},  // just over, would wrap negative
        {{10, 10, 0, 0, kMax, 1}, "view"},
        {{10, 10, kMax, 5, 0, 0}, "view"},
    };
    for (const Case& c : refused) {
        const std::string error = frame::GeometryError(c.geometry);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_THROW(frame::RegionSize(c.geometry), std::invalid_argument);
    }

    // The largest regions that still fit.
    EXPECT_EQ(frame::RegionSize({1, (kMax - 40) / 4}), 40 + ((kMax - 40) / 4) * 4);
    // 2147395640 bytes, within the 32-bit maximum of 2147483647; one more pixel a side is refused
    // above.
    EXPECT_EQ(frame::RegionSize({23170, 23170}), 40 + 23170 * 23170 * 4);
    EXPECT_TRUE(frame::GeometryError({23170, 23170, 7, 8, 9, 10}).empty());
}

TEST(FrameRegion, RenderableViewsAreAtMost16384ASideAnd8192Squared) {
    EXPECT_TRUE(frame::RenderableError({8192, 8192}).empty());
    EXPECT_TRUE(frame::RenderableError({16384, 4096}).empty());
    EXPECT_TRUE(frame::RenderableError({7680, 4320, 100, 100, 256, 256}).empty());
    // Each case breaks a different limit: 16000 + 300 + 85 is one row too many, while one column
    // of margin beside 8192 x 8192 breaks only the pixel count. A 16384 x 16384 picture still fits
    // a region, so there the view limit is what refuses it.
    const struct {
        frame::FrameGeometry geometry;
        const char* mentions;
    } refused[] = {
        {{16385, 10},
         "page view of 16385 x 10 pixels (picture plus crop margins) is larger than 16384 pixels"},
        {{10, 16000, 300, 85, 0, 0}, "page view of 10 x 16385 pixels"},
        {{8192, 8192, 0, 0, 1, 0},
         "page view of 8193 x 8192 pixels (picture plus crop margins) has more than "
         "67108864 pixels"},
        {{16384, 16384}, "has more than"},
        {{30000, 20000}, "frame region"},  // what a region cannot hold is said first
        {{-1, 10}, "negative"},
    };
    for (const auto& c : refused) {
        const std::string error = frame::RenderableError(c.geometry);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

}  // namespace
