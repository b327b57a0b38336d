#pragma once

// The X server of a window test (xvfb-run provides one): finds top-level windows by name and asks them to
// close as a window manager would. Include after gtest: Xlib defines macros (None, Bool) that gtest's own
// names would collide with.

#include <X11/Xatom.h>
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
    Display() : m_display(XOpenDisplay(nullptr)) {
        // Windows come and go while the tree is walked: a request about one that just went must not end
        // the test, as Xlib's default handler would.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Display() {
        if (m_display) XCloseDisplay(m_display);
    }
    ::Display* Get() const { return m_display; }

    // The top-level windows' names, found below the root (a toolkit or a window manager may nest its
    // frame once). With `pid`, only a window of that process (_NET_WM_PID) counts, so that a window of a
    // process that has just ended is not taken for its successor's.
    std::optional<Window> FindWindow(const std::string& name, long pid = 0) const {
        XSync(m_display, False);
        return Find(DefaultRootWindow(m_display), name, pid, 0);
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
    std::optional<Window> WaitForWindow(const std::string& name, std::chrono::seconds timeout,
                                        long pid = 0) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (const auto window = FindWindow(name, pid)) return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    long PidOf(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return pid;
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
    std::optional<Window> Find(Window window, const std::string& name, long pid, int depth) const {
        if (depth > 0 && NameOf(window) == name && (pid == 0 || PidOf(window) == pid)) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        if (depth > 2) return std::nullopt;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            for (unsigned k = 0; k < count && !found; ++k) found = Find(children[k], name, pid, depth + 1);
            if (children) XFree(children);
        }
        return found;
    }
    ::Display* m_display;
};

}  // namespace testing_support
