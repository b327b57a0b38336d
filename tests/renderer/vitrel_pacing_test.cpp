// The real renderer paints at the host's rate: no more pictures than the host takes, none at all while the
// page stands still.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/renderer/vitrel_region.h"
#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using vitrel_test::Region;
using vitrel_test::VitrelArguments;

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

}  // namespace
