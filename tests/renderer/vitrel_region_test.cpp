// The real renderer on local pages: it paints into a region the test created, as the plug-in would.

#include "tests/support/vitrel_region.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/local_http_server.h"
#include "tests/support/page_colours.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Region;
using testing_support::VitrelArguments;

const std::string kLinesPage = std::string(TEST_PAGES_DIR) + "/lines.html";

// The page is drawn by script after load: wait until a picture shows it, not a blank page.
bool WaitForLines(Region& region, std::chrono::milliseconds timeout) {
    return region.WaitForPicture(
        [](const Region& r) {
            const frame::FrameGeometry& g = r.Geometry();
            return r.Centre() ==
                   testing_support::LinesPageColour(g.leftCrop + g.width / 2, g.topCrop + g.height / 2);
        },
        timeout);
}

TEST(VitrelRegion, PaintsThePageCroppedAndBottomUp) {
    const frame::FrameGeometry geometries[] = {
        {320, 240, 0, 0, 0, 0},
        {320, 240, 10, 20, 30, 40},
        {320, 240, 45, 0, 0, 65},
        {320, 240, 0, 33, 71, 0},
    };
    for (const frame::FrameGeometry& g : geometries) {
        SCOPED_TRACE(::testing::Message() << "crops " << g.topCrop << "," << g.bottomCrop << "," << g.leftCrop
                                          << "," << g.rightCrop);
        Region region(g);
        ChildProcess vitrel(
            VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), kLinesPage)));
        ASSERT_TRUE(vitrel.Started());
        ASSERT_TRUE(WaitForLines(region, 20s));
        EXPECT_EQ(testing_support::LinesPageMismatch(g.width, g.height, g.leftCrop, g.topCrop,
                                                     [&](int x, int y) { return region.Pixel(x, y); }),
                  "");
        EXPECT_FALSE(vitrel.WaitForExit(0ms));
    }
}

TEST(VitrelRegion, WithoutAnAddressItEndsAtOnce) {
    Region region({32, 32});
    ChildProcess vitrel({VITREL_PATH, "--autoplay-policy=no-user-gesture-required",
                         "--regionname=" + region.Name(), "--fifo-size=4136"});
    EXPECT_EQ(vitrel.WaitForExit(10s), 0);
    EXPECT_EQ(region.Header().frameReady, 0);
}

TEST(VitrelRegion, UnknownRegionLeavesItAliveAndIdleAfterOneLine) {
    const std::string name = "quenvar-vitrel-test-absent-" + std::to_string(getpid());
    testing_support::ErrorLog log;
    ChildProcess vitrel(VitrelArguments(frame::BuildRendererCommandLine(name, 4136, kLinesPage)), log.Path());
    EXPECT_TRUE(log.WaitForLine("cannot use the frame region", 20s));
    EXPECT_FALSE(vitrel.WaitForExit(1s));
    EXPECT_EQ(log.LinesWith("Vitrel: cannot use the frame region " + name + ": it does not exist").size(),
              1u);
}

TEST(VitrelRegion, WithoutASizeItMapsTheWholeRegion) {
    Region region({64, 48});
    ChildProcess vitrel({VITREL_PATH, "--regionname=" + region.Name(), "--url=" + kLinesPage});
    EXPECT_TRUE(WaitForLines(region, 20s));
}

TEST(VitrelRegion, TaskWithQuotesAndBlanksArrivesWhole) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quenvar test \"pages\" " + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path page = folder / "a \"quoted\" page \\ name.html";
    std::filesystem::copy_file(kLinesPage, page, std::filesystem::copy_options::overwrite_existing);

    Region region({64, 48, 2, 2, 2, 2});
    ChildProcess vitrel(
        VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), page.string())));
    EXPECT_TRUE(WaitForLines(region, 20s));
    vitrel.Kill();
    std::filesystem::remove_all(folder);
}

TEST(VitrelRegion, APageGoesOnAirAsItPaintsNotWhenItsLoadEnds) {
    // The image never arrives, so the page's load never ends.
    testing_support::LocalHttpServer server({
        {"/strap.html",
         {"text/html", R"(<!DOCTYPE html><html><body style="margin: 0; background: transparent">
<div style="position: absolute; inset: 0; background: rgb(0, 255, 0); font: 20px sans-serif">Name strap</div>
<img src="/portrait.png"></body></html>)"}},
        {"/portrait.png", {"image/png", "", true}},
    });
    Region region({64, 48});
    ChildProcess vitrel(VitrelArguments(region, server.Url("/strap.html")));
    EXPECT_TRUE(region.WaitForCentre(0xFF00FF00u, 20s));
    const std::vector<std::string> requests = server.Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/portrait.png"), requests.end());
}

// What a current Chromium renders and Qt WebEngine's Chromium 102 does not: each page is green where the
// engine has the features it uses, red where it has not.
TEST(VitrelRegion, TheCurrentEngineRendersTodaysCss) {
    if (const char* engine = std::getenv("VITREL_ENGINE"); engine && std::string(engine) == "qtwebengine")
        GTEST_SKIP() << "Qt WebEngine's Chromium is older than these features";
    for (const std::string page : {"/current_css.html", "/current_css/container_units.ograf.json"}) {
        SCOPED_TRACE(page);
        Region region({64, 48});
        ChildProcess vitrel(VitrelArguments(region, std::string(TEST_PAGES_DIR) + page));
        EXPECT_TRUE(region.WaitForPicture([](const Region& r) { return r.Centre() == 0xFF00FF00u; }, 20s))
            << std::hex << region.Centre();
    }
}

// A page that cannot be loaded, or that the server answers with an error status, puts a transparent
// picture on air (nothing of the engine's or the server's page about the error) and one line.
TEST(VitrelRegion, AFailedLoadPutsATransparentPictureOnAirAndOneLine) {
    testing_support::LocalHttpServer server(
        std::map<std::string, testing_support::LocalHttpServer::Answer>{});
    struct Case {
        std::string page;
        std::string line;
    };
    // The reserved top-level name cannot resolve anywhere, with or without a network.
    const Case cases[] = {
        {"http://nonexistent.invalid/", "net::ERR_NAME_NOT_RESOLVED (-105)"},
        {server.Url("/missing.html"), "the server answered 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Region region({64, 48});
        // Opaque to start with: the transparent picture must be a picture written.
        region.Fill(0xFFFFFFFFu);
        testing_support::ErrorLog log;
        ChildProcess vitrel(VitrelArguments(region, c.page), log.Path());
        ASSERT_TRUE(region.WaitForPicture(20s));
        EXPECT_TRUE(region.AllPixels(0));
        EXPECT_TRUE(log.WaitForLine("cannot load", 5s));
        EXPECT_EQ(log.LinesWith("Vitrel: cannot load " + c.page + ": " + c.line).size(), 1u)
            << testing::PrintToString(log.LinesWith("cannot load"));
        EXPECT_TRUE(log.LinesWith("<").empty()) << "no markup of an error page";
        // The engine's error page would paint on: nothing more comes.
        EXPECT_FALSE(region.WaitForPicture([](const Region& r) { return !r.AllPixels(0); }, 2s));
    }
}

TEST(VitrelRegion, TheBackgroundFetchBesideTheLoadStopsOnAnEndlessResponse) {
    // The engine's own load names the engine in its user agent (both engines: Chrome/N); the background fetch
    // gets a body without end. Kept whole, it would grow for as long as the renderer runs.
    using Answer = testing_support::LocalHttpServer::Answer;
    testing_support::LocalHttpServer server([](const std::string&, const std::string& request) {
        if (request.find("Chrome/") != std::string::npos)
            return Answer{"text/html", "<html><body style=\"background: rgb(0, 255, 0)\"></body></html>"};
        return Answer{"text/plain", "", false, true};
    });
    Region region({32, 32});
    ChildProcess vitrel(VitrelArguments(region, server.Url("/feed")));
    EXPECT_TRUE(region.WaitForCentre(0xFF00FF00u, 20s));
    EXPECT_TRUE(testing_support::Eventually([&] { return server.EndlessBodiesStopped() == 1; }, 20s));
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

// The page paints green once its unmuted video plays, blue when play() was refused.
std::uint32_t WaitForAutoplayVerdict(Region& region) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (region.WaitForPicture(200ms)) {
            const std::uint32_t pixel = region.Pixel(2, 2);
            if (pixel == 0xFF00FF00u || pixel == 0xFF0000FFu) return pixel;
        }
    }
    return 0;
}

// Without a GPU and without a display: the page's WebGL drawing reaches the region, and it keeps moving.
TEST(VitrelRegion, AWebGlPageIsOnAir) {
    constexpr std::uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
    Region region({160, 120});
    ChildProcess vitrel(VitrelArguments(region, std::string(TEST_PAGES_DIR) + "/webgl.html"));
    ASSERT_TRUE(region.WaitForPicture(
        [](const Region& r) { return r.Pixel(40, 60) == kGreen && r.Pixel(120, 100) == kBlue; }, 20s))
        << "left " << std::hex << region.Pixel(40, 60) << ", bottom right " << region.Pixel(120, 100);
    // Pictures with the turning triangle keep coming, each of them whole.
    int pictures = 0;
    for (; pictures < 5 && region.WaitForPicture(2s); ++pictures) {
        EXPECT_EQ(region.Pixel(40, 60), kGreen);
        EXPECT_EQ(region.Pixel(120, 100), kBlue);
    }
    EXPECT_EQ(pictures, 5);
}

TEST(VitrelRegion, EngineSwitchLetsTheVideoPlayWithoutAGesture) {
    const std::string page = std::string(TEST_PAGES_DIR) + "/autoplay.html";
    {
        Region region({32, 32});
        ChildProcess vitrel(
            VitrelArguments(frame::BuildRendererCommandLine(region.Name(), region.Size(), page)));
        EXPECT_EQ(WaitForAutoplayVerdict(region), 0xFF00FF00u) << "green: playing";
    }
    {
        // Without the switch the engine's gesture rule holds and the same script is refused.
        Region region({32, 32});
        ChildProcess vitrel({VITREL_PATH, "--regionname=" + region.Name(), "--url=" + page});
        EXPECT_EQ(WaitForAutoplayVerdict(region), 0xFF0000FFu) << "blue: refused";
    }
}

// CSS's generic families are the Liberation families, as in a browser on Debian, so text is as wide on
// air as where the page was made.
TEST(VitrelRegion, GenericFontFamiliesAreABrowsersOnDebian) {
    Region region({16, 16});
    testing_support::ErrorLog log;
    ChildProcess vitrel(VitrelArguments(region, std::string(TEST_PAGES_DIR) + "/generic_fonts.html"),
                        log.Path());
    EXPECT_TRUE(region.WaitForPicture([](const Region& r) { return r.Centre() != 0; }, 20s));
    EXPECT_EQ(region.Centre(), 0xFF00FF00u);
}

}  // namespace
