// The raw B, G, R, A stream: one whole picture per tick, top line first, alpha as asked.

#include "host/titlehost/raw_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "tests/support/fake_source.h"

namespace {

using host::AlphaForm;

// A 2 x 2 picture, bottom line first: a half-transparent red below, an opaque blue above.
std::shared_ptr<const host::Picture> TwoLines() {
    host::Picture picture = testing_support::SolidPicture(2, 2, 0x80000080);  // B 0x80, A 0x80: premultiplied
    std::memcpy(&picture.pixels[8], "\xFF\x00\x00\xFF\xFF\x00\x00\xFF", 8);
    return std::make_shared<host::Picture>(std::move(picture));
}

TEST(RawOutput, OnePicturePerTickTopLineFirstTransparentUntilTheFirst) {
    for (const AlphaForm form : {AlphaForm::kStraight, AlphaForm::kPremultiplied}) {
        std::ostringstream stream;
        host::RawOutput output(stream, 2, 2, form);
        host::RunStats stats;
        output.OnTick({0, 0.0, nullptr, false, &stats});
        output.OnTick({1, 0.04, TwoLines(), true, &stats});
        output.OnTick({2, 0.08, TwoLines(), false, &stats});
        const std::string out = stream.str();
        ASSERT_EQ(out.size(), 3u * 16);
        EXPECT_EQ(out.substr(0, 16), std::string(16, '\0'));
        const std::string half = form == AlphaForm::kStraight ? std::string("\xFF\x00\x00\x80", 4)
                                                              : std::string("\x80\x00\x00\x80", 4);
        const std::string picture = std::string("\xFF\x00\x00\xFF\xFF\x00\x00\xFF", 8) + half + half;
        EXPECT_EQ(out.substr(16, 16), picture);
        EXPECT_EQ(out.substr(32, 16), picture);
    }
}

}  // namespace
