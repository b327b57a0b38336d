// An offline run through the element with the real renderer, as a host in this process asks for one:
// every picture taken once at its page time, a timed action in its picture, and a host that stops in the
// middle of a run leaves nothing behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/offline_run.h"
#include "plugin/element/title_offline.h"
#include "tests/support/offline_stamps.h"
#include "tests/support/run_time_host.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunTimeTest;

// The width has to reach the pixel at (700, 24), which the first test samples for the timed
// action. The product of the two, 46080 pixels, is also the capacity handed to GetFrame.
constexpr LONG kWidth = 720, kHeight = 64;

class VitrelOfflineElementTest : public RunTimeTest {
protected:
    void SetUp() override {
        const char* engine = std::getenv("VITREL_ENGINE");
        if (engine != nullptr && std::string(engine) == "qtwebengine")
            GTEST_SKIP() << "offline runs are refused on this engine (the renderer's tests show its line)";
        RunTimeTest::SetUp();
        // The last argument replaces a value already in the environment, so the renderer named
        // from here on is the one at VITREL_PATH, before Fresh and the run that starts it.
        setenv(plugin::link::kRendererVariable, VITREL_PATH, 1);
        Fresh(/*threaded=*/true);
        ASSERT_EQ(m_title.As(m_offline), S_OK);
        Prepare(platform::FromUtf8(TEST_PAGES_DIR "/offline_stamp.html").c_str(), {kWidth, kHeight});
        // Both filters are set to 0 because the first test compares colour bytes for exact values,
        // 255 and 0, which blending between lines or columns would shift.
        ASSERT_EQ(SetProperty(kPropertyHFilter, 0), S_OK);
        ASSERT_EQ(SetProperty(kPropertyVFilter, 0), S_OK);
    }

    void TearDown() override {
        // This reference is dropped before the base fixture tears down, so that it does not keep
        // the element alive past that point.
        m_offline.Reset();
        RunTimeTest::TearDown();
    }

    // The next picture the element announces, taken.
    bool Take(std::vector<std::uint32_t>& pixels) {
        // The count is read once, before the wait, so a retry after a failed GetFrame still waits
        // for the same announcement instead of asking for one more. Each attempt waits up to a
        // second, the whole up to 30.
        const int announced = m_host->FrameReadyCount();
        LONG width = 0, height = 0;
        return testing_support::Eventually(
            [&] {
                return m_host->WaitForFrameReady(announced + 1, 1s) &&
                       GetFrame(kWidth * kHeight, pixels, width, height) == 0;
            },
            30s);
    }

    com::ComPtr<IVqTitleOffline> m_offline;
};

TEST_F(VitrelOfflineElementTest, EachPictureIsTakenOnceAtItsTimeWithTheTimedActionInItsPicture) {
    // The same terms as the SetOffline call below; the expectations are computed from this copy.
    // 70 pictures at 30000/1001 last about 2.34 s, so an action at 2.0 s falls inside the run,
    // with pictures on both sides of it.
    const frame::OfflineRun run{30000, 1001, 0, 70, 0};
    ASSERT_EQ(m_offline->SetOffline(30000, 1001, 0, 70), S_OK);
    ULONGLONG id = 0;
    ASSERT_EQ(m_offline->AskAt(2.0, com::MakeBstr(L"update #ff0000").get(), &id), S_OK);
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    // The time is in microseconds here and in seconds in AskAt. 2.0 s is picture 59.94, and the
    // first picture at or after it is number 60.
    const std::int64_t due = frame::FirstPictureAt(run, 2000000);
    ASSERT_EQ(due, 60);  // 59 / 29.97 s is 1.9686 s, 60 / 29.97 is 2.002 s

    std::vector<std::uint32_t> pixels;
    testing_support::OfflineStamps stamps(run);
    for (std::int64_t n = 0; n < run.pictures; ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        ASSERT_TRUE(Take(pixels));
        // Lines lie bottom first in the taken picture, while the checks count y from the top. For
        // (700, 24) the index is (64 - 1 - 24) * 720 + 700 = 28780.
        const auto pixelAt = [&](int x, int y) {
            return reinterpret_cast<const std::uint8_t*>(
                &pixels[static_cast<std::size_t>((kHeight - 1 - y) * kWidth + x)]);
        };
        stamps.Check(n, kWidth, kHeight, pixelAt);
        const std::uint8_t* told = pixelAt(700, 24);
        // The bytes run blue, green, red. Green must be 0 as well, since a white pixel also has
        // 255 in red. The comparison works both ways: pictures 0 to 59 must not be red yet, 60 to
        // 69 must be.
        EXPECT_EQ(told[2] == 255 && told[1] == 0, n >= due);
    }
}

TEST_F(VitrelOfflineElementTest, AHostThatStopsInTheMiddleOfARunLeavesNothingBehind) {
    ASSERT_EQ(m_offline->SetOffline(25, 1, 0, 0), S_OK);  // until stopped
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    std::vector<std::uint32_t> pixels;
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(Take(pixels));
    // The pid and the region's name are taken while the renderer runs, because the checks after
    // Uninit need them when it is gone.
    const pid_t renderer = Renderers().at(0);
    const std::string region = RegionOf(renderer);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    // The region has to be let go by the time Uninit returns, so this is checked without waiting;
    // the helper processes are given time to end.
    EXPECT_FALSE(RegionHeld(region));
    EXPECT_TRUE(testing_support::Eventually([&] {
        return testing_support::LiveGroupMembers(renderer).empty();
    })) << "the renderer's helpers";
    EXPECT_TRUE(NothingLeft());
}

}  // namespace
