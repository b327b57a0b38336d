// The renderer as an ordinary browser window, on the X server that xvfb-run provides.

#include <gtest/gtest.h>

// After gtest: Xlib defines macros (None, Bool) that gtest's own names would collide with.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

class Display {
public:
    Display() : m_display(XOpenDisplay(nullptr)) {}
    ~Display() {
        if (m_display) XCloseDisplay(m_display);
    }
    ::Display* Get() const { return m_display; }

    // The top-level windows' names, found below the root (a toolkit may nest its frame once).
    std::optional<Window> FindWindow(const std::string& name) const {
        XSync(m_display, False);
        return Find(DefaultRootWindow(m_display), name, 0);
    }
    std::string NameOf(Window window) const {
        char* name = nullptr;
        std::string text;
        XTextProperty property{};
        if (XGetWMName(m_display, window, &property) && property.value) {
            text.assign(reinterpret_cast<char*>(property.value), property.nitems);
            XFree(property.value);
        } else if (XFetchName(m_display, window, &name) && name) {
            text = name;
            XFree(name);
        }
        return text;
    }
    bool WaitForWindow(const std::string& name, std::chrono::seconds timeout) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (FindWindow(name)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // What a window manager sends when the close box is clicked.
    void RequestClose(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    std::optional<Window> Find(Window window, const std::string& name, int depth) const {
        if (depth > 0 && NameOf(window) == name) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        if (depth > 2) return std::nullopt;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            for (unsigned k = 0; k < count && !found; ++k) found = Find(children[k], name, depth + 1);
            if (children) XFree(children);
        }
        return found;
    }
    ::Display* m_display;
};

int RunTool(std::vector<std::string> arguments) {
    ChildProcess child(std::move(arguments));
    return child.WaitForExit(30s).value_or(-1);
}

TEST(VitrelWindow, TitleFollowsThePageErrorsShowEscapedAndClosingEnds) {
    Display display;
    ASSERT_NE(display.Get(), nullptr) << "no X display: run under xvfb-run";

    ChildProcess vitrel({VITREL_PATH});
    ASSERT_TRUE(vitrel.Started());
    // The start page's own title replaces the window name.
    ASSERT_TRUE(display.WaitForWindow("Vitrel", 30s));
    const Window window = *display.FindWindow("Vitrel");

    // A crafted address that does not resolve: if the error page inserted it unescaped, its script
    // would rename the window.
    const std::string id = std::to_string(window);
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "windowfocus", "--sync", id}), 0);
    // Real input (XTEST), as a user's: a click into the address field, then typing.
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "mousemove", "--window", id, "300", "123", "click", "1"}), 0);
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "type", "--delay", "5",
                       "http://nonexistent.invalid/?<script>document.title='INJECTED'</script>"}),
              0);
    ASSERT_EQ(RunTool({"/usr/bin/xdotool", "key", "Return"}), 0);

    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && display.NameOf(window) == "Vitrel")
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1s);
    const std::string title = display.NameOf(window);
    EXPECT_NE(title, "Vitrel") << "the failed load did not change the page";
    EXPECT_EQ(title.find("INJECTED"), std::string::npos);
    EXPECT_FALSE(display.FindWindow("INJECTED"));

    // The error page is white; the start page is not.
    const std::string shot = std::string(SCREENSHOT_DIR) + "/vitrel_error_page.png";
    ASSERT_EQ(RunTool({"/usr/bin/import", "-window", "root", shot}), 0);
    const std::string corner = std::string(SCREENSHOT_DIR) + "/vitrel_error_page_corner.txt";
    ASSERT_EQ(RunTool({"/usr/bin/convert", shot, "-crop", "1x1+4+4", "-depth", "8", "txt:" + corner}), 0);
    std::ifstream cornerText(corner);
    const std::string pixel((std::istreambuf_iterator<char>(cornerText)), std::istreambuf_iterator<char>());
    EXPECT_NE(pixel.find("#FFFFFF"), std::string::npos) << pixel;

    display.RequestClose(window);
    EXPECT_EQ(vitrel.WaitForExit(20s), 0);
}

}  // namespace
