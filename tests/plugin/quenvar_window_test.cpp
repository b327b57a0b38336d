// The server started by hand: its window on the X server that xvfb-run provides, and the commands that
// close it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/local_server.h"
// After gtest: Xlib defines macros (None, Bool) that gtest's own names would collide with.
#include "tests/support/x_display.h"

namespace {

// Servers of these tests listen in a runtime folder of their own, so they never meet another server
// of the same user (a test of another binary, or a server the user runs).
const testing_support::ScopedLocalServer kPrivateRuntime(nullptr);

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Display;
using testing_support::RunToEnd;

void Screenshot(const std::string& name) {
    ASSERT_EQ(RunToEnd({"/usr/bin/import", "-window", "root", std::string(SCREENSHOT_DIR) + "/" + name}), 0);
}

// Real input (XTEST), as a user's, into the focused window.
void Key(Window window, const std::string& key) {
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "key", key}), 0);
}

// A small window manager for the screenshots, so that they show the caption in a title bar as a user
// sees it. It places windows where they ask to be instead of letting the user place them.
class WindowManager {
public:
    explicit WindowManager(const Display& display) {
        if (display.Get() == nullptr) return;
        const std::string config = std::string(SCREENSHOT_DIR) + "/quenvar_window_test.twmrc";
        std::ofstream(config) << "RandomPlacement\nNoGrabServer\nDecorateTransients\nTitleFont \"fixed\"\n";
        m_twm.emplace(std::vector<std::string>{"/usr/bin/twm", "-f", config});
        // A window manager is running once it redirects the root window's children.
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            XWindowAttributes root{};
            XGetWindowAttributes(display.Get(), DefaultRootWindow(display.Get()), &root);
            if (root.all_event_masks & SubstructureRedirectMask) return;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "twm did not start";
    }

private:
    std::optional<ChildProcess> m_twm;
};

// A started server with its window found.
struct StartedQuenvar {
    StartedQuenvar() {
        if (display.Get() && process.Started())
            window = display.WaitForWindow("Quenvar", 30s, process.Pid()).value_or(0);
    }

    Display display;
    ChildProcess process{{QUENVAR_PATH}};
    Window window = 0;
};

TEST(QuenvarWindow, ExitButtonClosesWithTwo) {
    const Display display;
    const WindowManager manager(display);
    StartedQuenvar quenvar;
    ASSERT_NE(quenvar.window, 0u) << "no window (run under xvfb-run)";
    const auto [width, height] = quenvar.display.SizeOf(quenvar.window);
    EXPECT_GT(width, height);
    Screenshot("quenvar_window.png");
    // The button fills the middle of the window.
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "mousemove", "--window", std::to_string(quenvar.window),
                        std::to_string(width / 2), std::to_string(height / 2), "click", "1"}),
              0);
    // Nothing else holds the server: it leaves without the quiet time and the pause.
    EXPECT_EQ(quenvar.process.WaitForExit(10s), 2);
}

// A stop signal ends the window's loop as a command does, with the status of a program the signal killed.
TEST(QuenvarWindow, KeysTheCloseBoxAndAStopSignalCloseWithTheirCodes) {
    const struct {
        const char* how;
        std::function<void(const Display&, Window)> close;
        int expected;
    } cases[] = {
        {"Enter", [](const Display&, Window window) { Key(window, "Return"); }, 1},
        {"Escape", [](const Display&, Window window) { Key(window, "Escape"); }, 2},
        {"close box", [](const Display& display, Window window) { display.RequestClose(window); }, 2},
        {"SIGTERM", [](const Display& display, Window window) { kill(display.PidOf(window), SIGTERM); },
         128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        StartedQuenvar quenvar;
        ASSERT_NE(quenvar.window, 0u) << "no window (run under xvfb-run)";
        c.close(quenvar.display, quenvar.window);
        EXPECT_EQ(quenvar.process.WaitForExit(10s), c.expected);
        EXPECT_FALSE(std::filesystem::exists(kPrivateRuntime.Endpoint()));
    }
}

TEST(QuenvarWindow, HelpKeyShowsTheAboutBoxOverTheWindow) {
    const Display display;
    const WindowManager manager(display);
    StartedQuenvar quenvar;
    ASSERT_NE(quenvar.window, 0u) << "no window (run under xvfb-run)";
    Key(quenvar.window, "F1");
    const auto about = quenvar.display.WaitForWindow("About", 10s, quenvar.process.Pid());
    ASSERT_TRUE(about);
    Screenshot("quenvar_about.png");
    Key(*about, "Return");
    for (auto end = std::chrono::steady_clock::now() + 10s;
         quenvar.display.FindWindow("About") && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(quenvar.display.FindWindow("About"));
    // The About box ends nothing: the window is still there and still closes with its own command.
    EXPECT_TRUE(quenvar.display.FindWindow("Quenvar"));
    EXPECT_FALSE(quenvar.process.WaitForExit(0ms));
    Key(quenvar.window, "Escape");
    EXPECT_EQ(quenvar.process.WaitForExit(10s), 2);
}

}  // namespace
