/*
 * Pins down the command line grammar of ParseCaptureOptions: two accepted calls are compared field
 * by field, then a table of bad ones must each throw std::invalid_argument. Nothing is started or
 * written; only the parser runs.
 */
#include "tools/capture_options.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using tools::ParseCaptureOptions;

TEST(CaptureOptions, ReadsBothSpellingsAndTheCropOrder) {
    const tools::CaptureOptions options = ParseCaptureOptions(
        {"--page", "a b.html", "--size=640x360", "--crop", "1,2,3,4", "--seconds", "2.5", "--out", "o"});
    EXPECT_EQ(options.page, "a b.html");
    // The crop 1,2,3,4 lands as top 1, bottom 2, left 3, right 4.
    EXPECT_EQ(options.geometry, (frame::FrameGeometry{640, 360, 1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.outFolder, "o");
    // Neither --every nor --fps was given, so these two check the defaults.
    EXPECT_EQ(options.every, 60);
    EXPECT_FALSE(options.framesPerSecond);
    EXPECT_TRUE(options.switches.empty());
}

TEST(CaptureOptions, SwitchesKeepTheirOrderAndTheRateIsTheHosts) {
    const tools::CaptureOptions options =
        ParseCaptureOptions({"--page", "p", "--size", "64x36", "--seconds", "1", "--out", "o", "--switch",
                             "--single-process", "--fps", "29.97", "--switch=--num-raster-threads=1"});
    // The first switch arrives as a separate argument although it starts with dashes; the second
    // holds two equals signs and is cut only at the first.
    EXPECT_EQ(options.switches, (std::vector<std::string>{"--single-process", "--num-raster-threads=1"}));
    EXPECT_EQ(options.framesPerSecond, 29.97);
}

TEST(CaptureOptions, RefusesWhatWouldMakeABadRegionOrRun) {
    // Complete except for --size, so the empty row fails for the missing size alone and the other
    // rows for what they add.
    const std::vector<std::string> base = {"--page", "p", "--seconds", "1", "--out", "o"};
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {},                    // no size
             {"--size", "640"},     // one number
             {"--size", "0x360"},   // an empty picture
             {"--size", "640x-1"},  // negative
             {"--size", "640x360", "--crop", "1,2,3"},
             {"--size", "640x360", "--every", "0"},
             {"--size", "60000x60000"},  // beyond a region's 32-bit size
             {"--size", "640x360", "--colour", "red"},
             {"--size", "640x360", "--switch", "single-process"},  // would be the renderer's task
             {"--size", "640x360", "--fps", "0"},
             {"--size", "640x360", "--fps", "25fps"},
         }) {
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The printed row tells which case was wrongly accepted, as all of them share this one
        // line.
        EXPECT_THROW(ParseCaptureOptions(arguments), std::invalid_argument)
            << ::testing::PrintToString(extra);
    }
}

}  // namespace
