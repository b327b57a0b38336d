#pragma once

// The X server of a window test (xvfb-run provides one): finds top-level windows by name and asks them to
// close as a window manager would. Include after gtest: Xlib defines macros (None, Bool) that gtest's own
// names would collide with.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace testing_support {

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
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Width and height of the window's inside, in pixels.
    std::pair<int, int> SizeOf(Window window) const {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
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

}  // namespace testing_support
