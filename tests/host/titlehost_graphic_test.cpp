// A graphic on air through titlehost with the real renderer: loaded with its schema's defaults, played,
// updated and stopped by the host's actions; in process and through the server alike; brought back
// where it was, without its fade, when its renderer is killed, and when its server is.

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/titlehost/host_options.h"
#include "tests/support/local_server.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Titlehost;
namespace fs = std::filesystem;

// Step 0 fills the left half with the data's colour, step 1 the whole frame; nothing before play and after
// stop. Its schema's default colour is red.
const std::string kBox = std::string(TEST_PAGES_DIR) + "/graphic/box.ograf.json";

fs::path FreshFolder(const std::string& tag) {
    const fs::path folder =
        fs::temp_directory_path() / ("titlehost-graphic-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

// The left and the right half's colour on a 64 x 36 picture.
struct Halves {
    QRgb left;
    QRgb right;
};
Halves HalvesOf(const fs::path& file) {
    const QImage picture =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(picture.isNull()) << file;
    if (picture.isNull()) return {0, 0};
    return {picture.pixel(16, 18), picture.pixel(48, 18)};
}

constexpr QRgb kNothing = qRgba(0, 0, 0, 0);

class TitlehostGraphic : public ::testing::TestWithParam<bool> {};

TEST_P(TitlehostGraphic, LoadsWithItsDefaultsPlaysUpdatesAndStopsAsTheHostSays) {
    const bool inProcess = GetParam();
    const testing_support::ScopedLocalServer server;
    const fs::path folder = FreshFolder(inProcess ? "in" : "server");
    std::vector<std::string> arguments{kBox,
                                       "--size",
                                       "64x36",
                                       "--filters",
                                       "off",
                                       "--seconds",
                                       "6",
                                       "--png-dir",
                                       folder.string(),
                                       "--png-at",
                                       "1.8,3.4,4.6,5.8",
                                       "-q",
                                       "--call",
                                       "2 play",
                                       "--call",
                                       "3.6 next",
                                       "--call",
                                       "3.8 update {\"color\": \"#0000ff\"}",
                                       "--call",
                                       "4 custom fail",
                                       "--call",
                                       "5 stop"};
    if (inProcess) arguments.emplace_back("--in-process");
    Titlehost run(arguments);
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();

    const Halves before = HalvesOf(folder / "at_0001.800s.png");
    EXPECT_EQ(before.left, kNothing);
    EXPECT_EQ(before.right, kNothing);
    const Halves played = HalvesOf(folder / "at_0003.400s.png");
    EXPECT_EQ(played.left, qRgba(255, 0, 0, 255));
    EXPECT_EQ(played.right, kNothing);
    const Halves updated = HalvesOf(folder / "at_0004.600s.png");
    EXPECT_EQ(updated.left, qRgba(0, 0, 255, 255));
    EXPECT_EQ(updated.right, qRgba(0, 0, 255, 255));
    // A failing action is said once, and the one after it is carried out.
    const std::string err = run.Err();
    const std::size_t said = err.find("titlehost: action ");
    ASSERT_NE(said, std::string::npos) << err;
    const std::string line = err.substr(said, err.find('\n', said) - said);
    EXPECT_TRUE(line.ends_with(" (custom) failed: status 500 (asked to fail)")) << err;
    EXPECT_EQ(err.find("titlehost: action ", said + 1), std::string::npos) << err;
    const Halves stopped = HalvesOf(folder / "at_0005.800s.png");
    EXPECT_EQ(stopped.left, kNothing);
    EXPECT_EQ(stopped.right, kNothing);
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(InProcessAndThroughTheServer, TitlehostGraphic, ::testing::Bool());

TEST(TitlehostGraphicRecovery, AKilledRendererBringsTheGraphicBackAsItWasWithoutItsFade) {
    const fs::path folder = FreshFolder("killed");
    // Long enough after the kill for a new renderer to start on a loaded machine.
    Titlehost run({kBox, "--size", "64x36", "--filters", "off", "--seconds", "14", "--in-process",
                   "--png-dir", folder.string(), "--png-every-tick", "-q", "--call", "1.5 play", "--call",
                   "3 next", "--call", "3.2 update {\"color\": \"#00ff00\"}"});
    // Killed once the graphic has been full and green for a while (tick 100 is at 4 s).
    ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(folder / "tick_000100.png"); }, 30s));
    const std::optional<testing_support::RendererSeen> renderer = testing_support::WaitForRenderer(run.Pid());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(HalvesOf(folder / "tick_000100.png").right, qRgba(0, 255, 0, 255));
    ASSERT_EQ(kill(renderer->pid, SIGKILL), 0);
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();

    // From the kill on, every picture is the last one until the new renderer paints, then the same graphic
    // at once: never the half of step 0, never a colour faded in.
    int back = 0;
    Halves last{kNothing, kNothing};
    for (int tick = 101; fs::exists(folder / ("tick_000" + std::to_string(tick) + ".png")); ++tick) {
        const Halves halves = HalvesOf(folder / ("tick_000" + std::to_string(tick) + ".png"));
        EXPECT_TRUE(halves.left == qRgba(0, 255, 0, 255) || halves.left == kNothing) << tick;
        EXPECT_EQ(halves.right, halves.left) << tick;
        if (halves.left != kNothing) ++back;
        last = halves;
    }
    EXPECT_GT(back, 25);
    EXPECT_EQ(last.left, qRgba(0, 255, 0, 255));
    fs::remove_all(folder);
}

// Through the server, the server killed while the graphic plays after two updates: the element made anew in
// a new server shows it as the host left it, with the last data, on air at once, never faded in.
TEST(TitlehostGraphicRecovery, AKilledServerBringsTheGraphicBackWithItsLastDataWithoutItsFade) {
    const testing_support::ScopedLocalServer server;
    const fs::path folder = FreshFolder("server-killed");
    Titlehost run({kBox, "--size", "64x36", "--filters", "off", "--seconds", "10", "--png-dir",
                   folder.string(), "--png-every-tick", "-q", "--call", "1 play", "--call",
                   "2.5 update {\"color\": \"#00ff00\"}", "--call", "3 update {\"color\": \"#0000ff\"}"});
    constexpr QRgb kBlue = qRgba(0, 0, 255, 255);
    ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(folder / "tick_000100.png"); }, 30s));
    const pid_t first = server.ServerPid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(HalvesOf(folder / "tick_000100.png").left, kBlue);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    EXPECT_NE(run.Err().find("runs again"), std::string::npos) << run.Err();
    EXPECT_NE(server.ServerPid(), first);

    // The last picture until the new renderer paints, then the same graphic at once: its last colour on
    // the left half, never red or green, never a colour on its way in.
    for (int tick = 101; fs::exists(folder / ("tick_000" + std::to_string(tick) + ".png")); ++tick) {
        const Halves halves = HalvesOf(folder / ("tick_000" + std::to_string(tick) + ".png"));
        EXPECT_TRUE(halves.left == kBlue || halves.left == kNothing) << tick;
        EXPECT_EQ(halves.right, kNothing) << tick;
    }
    EXPECT_EQ(HalvesOf(folder / "tick_000249.png").left, kBlue);
    fs::remove_all(folder);
}

// The published renderer test graphic checks each call against the one it expects next and answers
// status 400 to one that differs; the minimal one shows a box as soon as it has loaded.
TEST(TitlehostOGrafExamples, ThePublishedExamplesLoadAndGetEveryCallAsTheyExpect) {
    const std::string examples = std::string(TEST_PAGES_DIR) + "/ograf";
    Titlehost checked({examples + "/renderer-test/manifest.ograf.json",
                       "--in-process",
                       "--size",
                       "320x180",
                       "--seconds",
                       "5",
                       "-q",
                       "--call",
                       "1 play",
                       "--call",
                       "1.3 play {\"skipAnimation\": true}",
                       "--call",
                       "1.6 play {\"goto\": 4}",
                       "--call",
                       "1.9 play {\"delta\": -1}",
                       "--call",
                       "2.2 update {\"message\": \"Hello\"}",
                       "--call",
                       "2.5 stop",
                       "--call",
                       "2.8 stop {\"skipAnimation\": true}",
                       "--call",
                       "3.1 custom highlight",
                       "--call",
                       "3.4 custom setColor {\"color\": \"red\"}"});
    ASSERT_EQ(checked.Wait(), host::kExitOk) << checked.Err();
    EXPECT_EQ(checked.Err().find("failed"), std::string::npos) << checked.Err();

    const fs::path folder = FreshFolder("minimal");
    Titlehost minimal({examples + "/minimal/minimal.ograf.json", "--in-process", "--size", "320x180",
                       "--seconds", "3", "-q", "--png-dir", folder.string(), "--png-at", "2.5"});
    ASSERT_EQ(minimal.Wait(), host::kExitOk) << minimal.Err();
    EXPECT_EQ(minimal.Err().find("failed"), std::string::npos) << minimal.Err();
    const QImage picture(QString::fromStdString((folder / "at_0002.500s.png").string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(5, 20)), 255);   // the box
    EXPECT_EQ(qAlpha(picture.pixel(300, 170)), 0);  // nothing else
    fs::remove_all(folder);
}

// Two published examples that need today's engine (import.meta.resolve): nothing before play, the
// graphic on air after play and through an update, nothing again once it has stopped.
TEST(TitlehostOGrafExamples, TheExamplesForTodaysEngineLoadPlayUpdateAndStop) {
    if (const char* engine = std::getenv("VITREL_ENGINE"); engine && std::string(engine) == "qtwebengine")
        GTEST_SKIP() << "Qt WebEngine's Chromium has no import.meta.resolve";
    const std::string examples = std::string(TEST_PAGES_DIR) + "/ograf";
    for (const std::string manifest : {"/l3rd-name/l3rd.ograf.json", "/ograf-logo/logo.ograf.json"}) {
        SCOPED_TRACE(manifest);
        const fs::path folder = FreshFolder("examples");
        Titlehost run({examples + manifest, "--in-process", "--size", "640x360", "--seconds", "7", "-q",
                       "--png-dir", folder.string(), "--png-at", "0.9,3.5,6.8", "--call", "1 play", "--call",
                       "2.5 update {\"name\": \"Jane Doe\", \"title\": \"Editor\"}", "--call", "4 stop"});
        ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
        EXPECT_EQ(run.Err().find("failed"), std::string::npos) << run.Err();
        const auto shown = [&](const char* name) {
            const QImage picture(QString::fromStdString((folder / name).string()));
            int pixels = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) pixels += qAlpha(picture.pixel(x, y)) > 0 ? 1 : 0;
            return pixels;
        };
        EXPECT_EQ(shown("at_0000.900s.png"), 0) << "before play";
        EXPECT_GT(shown("at_0003.500s.png"), 500) << "played and updated";
        EXPECT_EQ(shown("at_0006.800s.png"), 0) << "stopped";
        fs::remove_all(folder);
    }
}

}  // namespace
