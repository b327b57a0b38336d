// The run's picture files: the contact sheet and the PNG pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "host/titlehost/contact_sheet.h"
#include "host/titlehost/png_output.h"
#include "tests/support/fake_source.h"

namespace {

using host::ContactSheet;
using host::FrameRate;
using testing_support::FakeClock;
using testing_support::FakeSource;

// Read as 0xAARRGGBB, the form QImage::pixel returns. On a little-endian machine the same value
// lies in memory as B, G, R, A, so one constant serves both the memcpy into a picture and the
// checks on images.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Red over the top half, blue below, stored bottom-up as the element hands it over.
host::Picture RedOverBlue(std::int32_t width, std::int32_t height) {
    host::Picture picture = testing_support::SolidPicture(width, height, kBlue);
    // Here y counts from the top although the lines are stored bottom-up. At height 2 only y = 0
    // turns red.
    for (std::int32_t y = 0; y < height / 2; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            std::memcpy(const_cast<std::uint8_t*>(picture.PixelAt(x, y)), &kRed, 4);
    return picture;
}

// `ticks` ticks at `rate` with a new picture on every tick.
template <typename Output>
host::RunResult RunWith(Output& output, FrameRate rate, std::int64_t ticks, host::Picture picture) {
    FakeSource source;
    // The lambda holds references to source and picture, so both must outlive the run. The same
    // pixels are announced each time: a picture is new because it was announced, not because it
    // differs.
    FakeClock clock([&](std::int64_t) { source.Announce(picture); });
    std::atomic<bool> stop{false};
    // Nothing sets stop, so the tick count ends the run. The output goes in by pointer and the
    // caller can inspect it afterwards.
    return host::HostRun(source, clock, rate, ticks, {&output}).Run(stop);
}

// The process id and test name in the path keep tests running side by side out of each other's
// folders.
class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("titlehost_test_" + std::to_string(getpid()) + "_" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers but does not create the folder: a test either makes it or relies on its
        // output to do so.
        std::filesystem::remove_all(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};

TEST(ContactSheet, GridOfThumbnailsTopUpWithTheirTimes) {
    ContactSheet sheet("", FrameRate{4, 1});  // a sample every 2 ticks, half a second apart
    RunWith(sheet, FrameRate{4, 1}, 10, RedOverBlue(640, 360));

    // Ten ticks are 0 to 9, so samples fall on 0, 2, 4, 6 and 8; tick 8 at 4 a second is 2 s.
    EXPECT_EQ(sheet.Times(), (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    const QImage image = sheet.Compose();
    // Five 320 x 180 thumbnails in rows of four: two rows.
    constexpr int kCellWidth = 320 + ContactSheet::kPadding;
    constexpr int kCellHeight = 180 + ContactSheet::kLabelHeight + ContactSheet::kPadding;
    // Each cell carries one padding, and the extra one closes the far edge.
    EXPECT_EQ(image.size(),
              QSize(4 * kCellWidth + ContactSheet::kPadding, 2 * kCellHeight + ContactSheet::kPadding));
    // The fifth thumbnail, first in the second row: red at its top, blue at its bottom.
    const QPoint origin(ContactSheet::kPadding, ContactSheet::kPadding + kCellHeight);
    EXPECT_EQ(image.pixel(origin + QPoint(160, 10)), kRed);
    EXPECT_EQ(image.pixel(origin + QPoint(160, 170)), kBlue);
}

TEST(ContactSheet, ALongRunKeepsABoundedEvenlySpreadSheet) {
    ContactSheet sheet("", FrameRate{25, 1});
    RunWith(sheet, FrameRate{25, 1}, 25 * 600, testing_support::SolidPicture(8, 8, kRed));  // ten minutes

    const std::vector<double> times = sheet.Times();
    ASSERT_GE(times.size(), static_cast<std::size_t>(ContactSheet::kMaxThumbnails / 2));
    ASSERT_LE(times.size(), static_cast<std::size_t>(ContactSheet::kMaxThumbnails));
    EXPECT_EQ(times.front(), 0);
    // With at least half the maximum kept, neighbours are at most about 1200 / kMaxThumbnails
    // seconds apart, so the last may lie that far before the end.
    EXPECT_GE(times.back(), 600 - 600.0 / ContactSheet::kMaxThumbnails * 2);
    for (std::size_t k = 1; k < times.size(); ++k)
        EXPECT_DOUBLE_EQ(times[k] - times[k - 1], times[1] - times[0]);
}

TEST(ContactSheet, NoPictureNoFile) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         std::string("titlehost_empty_sheet_").append(std::to_string(getpid())).append(".png"))
            .string();
    // A file left by an earlier run would fail the final check.
    std::filesystem::remove(path);
    ContactSheet sheet(path, FrameRate{25, 1});
    FakeSource source;
    FakeClock clock;
    std::atomic<bool> stop{false};
    EXPECT_EQ(host::HostRun(source, clock, FrameRate{25, 1}, 10, {&sheet}).Run(stop).end,
              host::RunEnd::kCompleted);
    EXPECT_FALSE(std::filesystem::exists(path));
}

using PngOutput = TempFolder;

TEST_F(PngOutput, EveryNthNewPictureAndThePictureOnAirAtEachTime) {
    host::PngOutput png(m_folder.string(), 3, {0.3, 0.1, 0.1});
    RunWith(png, FrameRate{10, 1}, 7, RedOverBlue(4, 2));

    std::vector<std::string> names;
    for (const std::string& path : png.Written())
        names.push_back(std::filesystem::path(path).filename().string());
    // Pictures 1 to 7 arrive on ticks 0 to 6, so every third from the first is 1, 4 and 7. The
    // times are given unsorted and 0.1 twice, yet each yields one file in time order. On tick 3
    // the counted picture precedes the timed one.
    EXPECT_EQ(names, (std::vector<std::string>{"picture_000001.png", "at_0000.100s.png", "picture_000004.png",
                                               "at_0000.300s.png", "picture_000007.png"}));
    // Saved top line first.
    const QImage saved(QString::fromStdString(png.Written().front()));
    // An image that fails to load has size 0 x 0, so this stops the test before any pixel is read.
    ASSERT_EQ(saved.size(), QSize(4, 2));
    EXPECT_EQ(saved.pixel(0, 0), kRed);
    EXPECT_EQ(saved.pixel(0, 1), kBlue);
}

TEST_F(PngOutput, AFolderThatCannotBeMadeIsAnOutputError) {
    std::filesystem::create_directories(m_folder);
    // No folder can be made beneath a regular file, whatever the user's permissions.
    const std::filesystem::path file = m_folder / "a file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_THROW(host::PngOutput((file / "pictures").string(), 1, {}), host::OutputError);
}

}  // namespace
