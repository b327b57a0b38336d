// The renderer as an ordinary browser window, on the X server that xvfb-run provides.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
// After gtest: Xlib defines macros (None, Bool) that gtest's own names would collide with.
#include "tests/support/x_display.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Display;
using testing_support::RunToEnd;

// Real input (XTEST), as a user's: a click into the start page's address field, typing, and Enter.
void TypeAnAddress(Window window, const std::string& text) {
    const std::string id = std::to_string(window);
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "windowfocus", "--sync", id}), 0);
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "mousemove", "--window", id, "300", "123", "click", "1"}), 0);
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "type", "--delay", "5", text}), 0);
    ASSERT_EQ(RunToEnd({"/usr/bin/xdotool", "key", "Return"}), 0);
}

// The window's name once it is no longer `name`, after at most 20 s.
std::string NameAfter(const Display& display, Window window, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && display.NameOf(window) == name)
        std::this_thread::sleep_for(100ms);
    return display.NameOf(window);
}

TEST(VitrelWindow, TitleFollowsThePageErrorsShowEscapedAndClosingEnds) {
    Display display;
    ASSERT_NE(display.Get(), nullptr) << "no X display: run under xvfb-run";

    ChildProcess vitrel({VITREL_PATH});
    ASSERT_TRUE(vitrel.Started());
    // The start page's own title replaces the window name.
    const auto found = display.WaitForWindow("Vitrel", 30s);
    ASSERT_TRUE(found);
    const Window window = *found;

    // A crafted address that does not resolve: if the error page inserted it unescaped, its script
    // would rename the window.
    TypeAnAddress(window, "http://nonexistent.invalid/?<script>document.title='INJECTED'</script>");
    NameAfter(display, window, "Vitrel");
    std::this_thread::sleep_for(1s);
    const std::string title = display.NameOf(window);
    EXPECT_NE(title, "Vitrel") << "the failed load did not change the page";
    EXPECT_EQ(title.find("INJECTED"), std::string::npos);
    EXPECT_FALSE(display.FindWindow("INJECTED"));

    // The error page is white; the start page is not.
    const std::string shot = std::string(SCREENSHOT_DIR) + "/vitrel_error_page.png";
    ASSERT_EQ(RunToEnd({"/usr/bin/import", "-window", "root", shot}), 0);
    const std::string corner = std::string(SCREENSHOT_DIR) + "/vitrel_error_page_corner.txt";
    ASSERT_EQ(RunToEnd({"/usr/bin/convert", shot, "-crop", "1x1+4+4", "-depth", "8", "txt:" + corner}), 0);
    std::ifstream cornerText(corner);
    const std::string pixel((std::istreambuf_iterator<char>(cornerText)), std::istreambuf_iterator<char>());
    EXPECT_NE(pixel.find("#FFFFFF"), std::string::npos) << pixel;

    display.RequestClose(window);
    EXPECT_EQ(vitrel.WaitForExit(20s), 0);
}

TEST(VitrelWindow, TheAddressFieldOpensALocalPathAndAFileAddress) {
    Display display;
    ASSERT_NE(display.Get(), nullptr) << "no X display: run under xvfb-run";
    // The page names itself by the address it was loaded from.
    const std::filesystem::path page = std::filesystem::path(SCREENSHOT_DIR) / "typed address.html";
    std::ofstream(page) << "<script>document.title = 'opened ' + decodeURI(location.href)</script>";
    const std::string fileAddress = "file://" + page.string();

    for (const std::string& typed : {page.string(), fileAddress + "?lang=de"}) {
        SCOPED_TRACE(typed);
        ChildProcess vitrel({VITREL_PATH});
        ASSERT_TRUE(vitrel.Started());
        const auto found = display.WaitForWindow("Vitrel", 30s);
        ASSERT_TRUE(found);
        TypeAnAddress(*found, typed);
        EXPECT_EQ(NameAfter(display, *found, "Vitrel"),
                  "opened " + fileAddress + (typed == page.string() ? "" : "?lang=de"));
        display.RequestClose(*found);
        EXPECT_EQ(vitrel.WaitForExit(20s), 0);
    }
}

}  // namespace
