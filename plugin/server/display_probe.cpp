/*
 * Works out which platform and display the toolkit would use and, for X11, tries a connection that
 * it closes again at once.
 */
#include "plugin/server/display_probe.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace server {

bool CanCreateWindows(int argc, char** argv) {
    const char* environment = std::getenv("QT_QPA_PLATFORM");
    std::string platform = environment ? environment : "";
    std::string display;
    // An option in last place has no value and is skipped. Arguments are read after the
    // environment and so override it; of repeated options the last wins.
    for (int k = 1; k + 1 < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "-platform") platform = argv[k + 1];
        if (argument == "-display") display = argv[k + 1];
    }
    // "NAME:options" or a list of fall-backs "NAME;NAME": the first name decides.
    platform = platform.substr(0, platform.find_first_of(":;"));
    if (!platform.empty() && platform != "xcb") return true;

    ::Display* connection = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr) return false;
    XCloseDisplay(connection);
    return true;
}

}  // namespace server
