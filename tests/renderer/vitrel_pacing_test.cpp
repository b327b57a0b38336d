// The real renderer paints at the host's rate: no more pictures than the host takes, none at all while the
// page stands still, and page time moves on by whole picture periods.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/page_stamp.h"
#include "tests/support/child_process.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Region;
using testing_support::VitrelArguments;

const std::string kPages = TEST_PAGES_DIR;

// Pictures taken from the region over `window`, polled often enough to see each one.
int CountPictures(Region& region, std::chrono::milliseconds window) {
    int pictures = 0;
    const auto end = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < end) {
        if (frame::IsFrameReady(region.Header())) {
            frame::ClearFrameReady(region.Header());
            ++pictures;
        }
        std::this_thread::sleep_for(2ms);
    }
    return pictures;
}

using StampReader = std::optional<bench::Stamp> (*)(const Region&);

std::optional<bench::Stamp> ReadScriptStamp(const Region& region) {
    return bench::ReadStamp(region.Geometry().width, region.Geometry().height,
                            [&](int x, int y) { return region.PixelBytes(x, y); });
}

// The stamps of every picture the renderer paints over `window`.
std::vector<bench::Stamp> ReadStamps(Region& region, StampReader read, std::chrono::milliseconds window) {
    std::vector<bench::Stamp> stamps;
    const auto end = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < end) {
        if (frame::IsFrameReady(region.Header())) {
            const auto stamp = read(region);
            frame::ClearFrameReady(region.Header());
            if (stamp) stamps.push_back(*stamp);
        }
        std::this_thread::sleep_for(2ms);
    }
    return stamps;
}

TEST(VitrelPacing, APageThatKeepsChangingIsPaintedAtTheHostsRate) {
    constexpr auto kWindow = 4s;
    const struct {
        std::optional<double> hostRate;
        double expected;
    } cases[] = {{12.5, 12.5}, {25, 25}, {std::nullopt, 30}};  // without the host's: the engine's default
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Region region({160, 120});
        std::vector<std::string> arguments = VitrelArguments(frame::BuildRendererCommandLine(
            region.Name(), region.Size(), kPages + "/ticking.html", c.hostRate));
        ChildProcess vitrel(arguments);
        ASSERT_TRUE(region.WaitForPicture(20s));
        // The page's first second still carries its load.
        CountPictures(region, 1s);
        const double perSecond =
            CountPictures(region, kWindow) / std::chrono::duration<double>(kWindow).count();
        EXPECT_NEAR(perSecond, c.expected, 1.0);
    }
}

TEST(VitrelPacing, APageThatStandsStillGivesNoNewPicture) {
    Region region({160, 120});
    ChildProcess vitrel(VitrelArguments(region, kPages + "/blocks.html", {"--frame-rate=50"}));
    ASSERT_TRUE(region.WaitForPicture(20s));
    // Whatever the load still paints comes within this.
    CountPictures(region, 1500ms);
    EXPECT_EQ(CountPictures(region, 3s), 0);
}

// A page that stands still between its changes gives each change once, as a new picture, whatever the
// engine saves on the frames in between.
TEST(VitrelPacing, APageThatChangesNowAndThenGivesEachChangeOnce) {
    Region region({64, 36});
    ChildProcess vitrel(VitrelArguments(region, kPages + "/seldom.html", {"--frame-rate=25"}));
    ASSERT_TRUE(region.WaitForPicture(20s));
    CountPictures(region, 1s);
    std::vector<std::uint32_t> colours;
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end) {
        if (frame::TakeFrameReady(region.Header())) colours.push_back(region.Centre());
        std::this_thread::sleep_for(2ms);
    }
    // Ten changes in four seconds, each one picture of its own colour.
    EXPECT_GE(colours.size(), 9u);
    EXPECT_LE(colours.size(), 11u);
    for (std::size_t k = 1; k < colours.size(); ++k) EXPECT_NE(colours[k], colours[k - 1]) << k;
}

// The engine begins its frames 60 times a second; without the page's clock the pictures taken at 25 a
// second would show page times 33 and 50 ms apart, never one period: for scripts' animation frames, CSS
// animations and the page's own Web Animations alike.
TEST(VitrelPacing, PageTimeMovesOnByWholePicturePeriods) {
    const StampReader script = ReadScriptStamp;
    const StampReader css = [](const Region& r) {
        return bench::ReadCssClock(720, 32, [&](int x, int y) { return r.PixelBytes(x, y); });
    };
    const struct {
        const char* page;
        StampReader read;
        double rate;
    } cases[] = {{"/page_time.html", script, 25},
                 {"/page_time.html", script, 29.97},
                 {"/../../bench/pages/css_clock.html", css, 25},
                 {"/web_animations_clock.html", css, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " at " + std::to_string(c.rate));
        const double period = 1000 / c.rate;
        Region region({720, 32});
        ChildProcess vitrel(VitrelArguments(
            frame::BuildRendererCommandLine(region.Name(), region.Size(), kPages + c.page, c.rate)));
        ASSERT_TRUE(region.WaitForPicture(20s));
        CountPictures(region, 1s);
        std::vector<double> pageTimes;
        for (const bench::Stamp& stamp : ReadStamps(region, c.read, 3s))
            pageTimes.push_back(stamp.pageTimeMs);
        ASSERT_GE(pageTimes.size(), 30U);
        // A loaded machine may miss a picture (a step of two periods) or see the clock settle once; steps
        // that are no whole number of periods are what the clock is there to prevent.
        int whole = 0;
        for (std::size_t k = 1; k < pageTimes.size(); ++k) {
            const double periods = (pageTimes[k] - pageTimes[k - 1]) / period;
            if (periods >= 0.5 && std::abs(periods - std::round(periods)) * period < 0.5) ++whole;
        }
        EXPECT_GE(whole, static_cast<int>(0.9 * static_cast<double>(pageTimes.size() - 1)));
    }
}

// A page that animates by counting animation frames was written for a display's 60 a second, as a
// browser runs them whatever the pictures are taken at: 25 or 50 pictures a second must not slow it down.
TEST(VitrelPacing, AnimationFramesComeSixtyTimesAPageSecond) {
    for (const double rate : {25.0, 50.0}) {
        SCOPED_TRACE(rate);
        Region region({720, 32});
        ChildProcess vitrel(VitrelArguments(
            frame::BuildRendererCommandLine(region.Name(), region.Size(), kPages + "/page_time.html", rate)));
        ASSERT_TRUE(region.WaitForPicture(20s));
        CountPictures(region, 1s);
        const std::vector<bench::Stamp> stamps = ReadStamps(region, ReadScriptStamp, 3s);
        ASSERT_GE(stamps.size(), 30U);
        const double frames = static_cast<double>(stamps.back().frame - stamps.front().frame);
        const double pageSeconds = (stamps.back().pageTimeMs - stamps.front().pageTimeMs) / 1000;
        EXPECT_NEAR(frames / pageSeconds, 60, 3);
    }
}

}  // namespace
