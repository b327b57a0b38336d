// The run as a YUV4MPEG2 stream: the header a reader needs, and one frame for every tick.

#include "host/titlehost/y4m_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/fake_source.h"

namespace {

using host::Chroma;
using host::FrameRate;

TEST(Y4mOutput, HeaderNamesSizeRateAndChroma) {
    EXPECT_EQ(host::Y4mHeader(1920, 1080, FrameRate{25, 1}, Chroma::k444),
              "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n");
    // The rate goes out as an exact fraction, 30000:1001, not rounded to 29.97, and k420 is
    // spelled C420jpeg where k444 is plain C444.
    EXPECT_EQ(host::Y4mHeader(720, 576, FrameRate{30000, 1001}, Chroma::k420),
              "YUV4MPEG2 W720 H576 F30000:1001 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n");
}

// The frames of the stream after the header, each checked for its FRAME line.
std::vector<std::string> Frames(const std::string& stream, std::size_t frameBytes) {
    std::vector<std::string> frames;
    // The header ends at the first newline. Without one, npos + 1 wraps to 0 and the FRAME check
    // fails at the first byte.
    std::size_t at = stream.find('\n') + 1;
    while (at < stream.size()) {
        EXPECT_EQ(stream.compare(at, 6, "FRAME\n"), 0) << "at byte " << at;
        frames.push_back(stream.substr(at + 6, frameBytes));
        at += 6 + frameBytes;
    }
    // substr shortens a cut-off last frame without complaint, but the step stays 6 + frameBytes,
    // so `at` then lands past the end and differs here.
    EXPECT_EQ(at, stream.size()) << "a partial frame at the end";
    return frames;
}

TEST(Y4mOutput, OneFramePerTickBlackUntilTheFirstPictureThenRepeated) {
    testing_support::FakeSource source;
    // The picture arrives at tick 2, so frames 0 and 1 must be black and frame 2 must already show
    // it.
    testing_support::FakeClock clock([&](std::int64_t tick) {
        if (tick == 2) source.Announce(testing_support::SolidPicture(4, 2, 0xFFFFFFFF));
    });
    std::ostringstream stream;
    host::Y4mOutput y4m(stream, 4, 2, FrameRate{50, 1}, Chroma::k420);
    std::atomic<bool> stop{false};
    host::HostRun(source, clock, FrameRate{50, 1}, 5, {&y4m}).Run(stop);

    // A 4x2 frame in k420 takes 12 bytes: 8 of luma, then 2 of Cb and 2 of Cr.
    const std::vector<std::string> frames = Frames(stream.str(), host::YuvFrameBytes(4, 2, Chroma::k420));
    ASSERT_EQ(frames.size(), 5u);
    // Searching backwards from position 0 can match only there, so this checks that the stream
    // starts with the header.
    EXPECT_EQ(stream.str().rfind("YUV4MPEG2 W4 H2 F50:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", 0), 0u);
    EXPECT_EQ(frames[0].substr(0, 8), std::string(8, '\x10'));  // black luma
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2].substr(0, 8), std::string(8, '\xEB'));  // white luma
    EXPECT_EQ(frames[3], frames[2]);
    EXPECT_EQ(frames[4], frames[2]);
}

TEST(Y4mOutput, AStreamThatCannotBeWrittenEndsTheRun) {
    testing_support::FakeSource source;
    testing_support::FakeClock clock;
    std::ostringstream stream;
    host::Y4mOutput y4m(stream, 2, 2, FrameRate{25, 1}, Chroma::k444);
    // With the default exception mask a bad stream throws nothing, so the failure must come back
    // through the output for the run to end.
    stream.setstate(std::ios::badbit);  // as a closed pipe leaves standard output
    std::atomic<bool> stop{false};
    const host::RunResult result = host::HostRun(source, clock, FrameRate{25, 1}, 100, {&y4m}).Run(stop);
    EXPECT_EQ(result.end, host::RunEnd::kOutputFailed);
    // The run ends on the first tick it cannot write, not after the 100 it was given.
    EXPECT_EQ(result.ticks, 1);
}

}  // namespace
