// End to end with the real renderer: a host in this process puts a local page on air through the element.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/support/page_colours.h"
#include "tests/support/run_time_host.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::RunTimeTest;

class VitrelElementTest : public RunTimeTest {
protected:
    void SetUp() override {
        RunTimeTest::SetUp();
        setenv(plugin::link::kRendererVariable, VITREL_PATH, 1);
        Fresh(/*threaded=*/true);
    }
};

TEST_F(VitrelElementTest, PageReachesTheHostCroppedAndBottomUpAndUninitLeavesNothing) {
    constexpr LONG kWidth = 160, kHeight = 120;
    const std::array<LONG, 4> crops{10, 30, 25, 5};  // top, bottom, left, right
    const std::wstring page = platform::FromUtf8(TEST_PAGES_DIR "/lines.html");
    Prepare(page.c_str(), {kWidth, kHeight}, crops);
    // Unsmoothed, so that the picture is the page's, pixel for pixel.
    ASSERT_EQ(SetProperty(kPropertyHFilter, 0), S_OK);
    ASSERT_EQ(SetProperty(kPropertyVFilter, 0), S_OK);
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_TRUE(m_host->WaitForFrameReady(1));
    const pid_t renderer = Renderers().at(0);
    const std::string region = RegionOf(renderer);

    // The page draws itself after load: take pictures as they are announced until they show it.
    std::vector<std::uint32_t> pixels;
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)]; };
    LONG width = 0, height = 0;
    const bool shown = Eventually(
        [&] {
            const int announced = m_host->FrameReadyCount();
            if (!m_host->WaitForFrameReady(announced + 1, 1s)) return false;
            return GetFrame(kWidth * kHeight, pixels, width, height) == 0 &&
                   at(kWidth / 2, kHeight / 2) ==
                       testing_support::LinesPageColour(crops[2] + kWidth / 2, crops[0] + kHeight / 2);
        },
        30s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(testing_support::LinesPageMismatch(kWidth, kHeight, crops[2], crops[0], at), "");

    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_FALSE(RegionHeld(region));
    EXPECT_TRUE(Eventually([&] { return testing_support::LiveGroupMembers(renderer).empty(); }))
        << "the renderer's helpers";
    EXPECT_TRUE(NothingLeft());
}

// The page has a new colour on every frame, so a picture made of two frames shows two colours: each
// picture the host takes is one colour, at the host's rate and under the renderer's way of taking frames.
TEST_F(VitrelElementTest, PicturesOfAPageThatKeepsChangingAreNeverTorn) {
    constexpr LONG kWidth = 640, kHeight = 360;
    Prepare(platform::FromUtf8(TEST_PAGES_DIR "/ticking.html").c_str(), {kWidth, kHeight});
    ASSERT_EQ(m_runTime->put_FramesPerSecond(50), S_OK);
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    std::vector<std::uint32_t> pixels;
    std::set<std::uint32_t> colours;
    LONG width = 0, height = 0;
    for (int picture = 0; picture < 100; ++picture) {
        const int announced = m_host->FrameReadyCount();
        ASSERT_TRUE(m_host->WaitForFrameReady(announced + 1, 30s));
        ASSERT_EQ(GetFrame(kWidth * kHeight, pixels, width, height), 0);
        const std::uint32_t first = pixels.front();
        ASSERT_EQ(std::count(pixels.begin(), pixels.end(), first), kWidth * kHeight) << "picture " << picture;
        colours.insert(first);
    }
    EXPECT_GT(colours.size(), 50u);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
}

}  // namespace
