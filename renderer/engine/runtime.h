#pragma once

// Starting, running and stopping the engine, and creating browsers. One binding implements these
// functions for the real engine; the fake binding implements them for unit tests.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/offline_run.h"
#include "renderer/engine/app.h"
#include "renderer/engine/client.h"
#include "renderer/engine/engine_kind.h"
#include "renderer/engine/types.h"

namespace engine {

struct MainArgs {
    int argc = 0;
    char** argv = nullptr;
};

struct Settings {
    // Which binding runs the engine, where one process holds more than one.
    EngineKind engine = EngineKind::QtWebEngine;
    bool windowlessRenderingEnabled = false;
    bool chromeRuntime = false;
    bool noSandbox = false;
    // No display is to be used: the engine renders offscreen only.
    bool noDisplay = false;
    // Resident bytes a page process may use; a process that goes over it is ended
    // (TerminationStatus::ProcessOom). 0: no limit.
    std::int64_t renderProcessMemoryLimit = 0;
    // URL schemes of our own that SetSchemeHandler may serve: secure, with an origin of their own, never
    // the network's.
    std::vector<std::string> schemes;
};

// Window styles of a popup window.
inline constexpr unsigned kStyleOverlappedWindow = 0x00CF0000;
inline constexpr unsigned kStyleClipChildren = 0x02000000;
inline constexpr unsigned kStyleClipSiblings = 0x04000000;
inline constexpr unsigned kStyleVisible = 0x10000000;
inline constexpr int kUseDefault = static_cast<int>(0x80000000u);

struct WindowInfo {
    bool windowless = false;
    WindowHandle parent = nullptr;
    std::string windowName;
    unsigned style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool sharedTextureEnabled = false;
    bool externalBeginFrameEnabled = false;

    void SetAsWindowless(WindowHandle parentWindow) {
        windowless = true;
        parent = parentWindow;
    }
    void SetAsPopup(WindowHandle parentWindow, const std::string& name) {
        windowless = false;
        parent = parentWindow;
        windowName = name;
        style = kStyleOverlappedWindow | kStyleClipChildren | kStyleClipSiblings | kStyleVisible;
        x = y = width = height = kUseDefault;
    }
};

// The engine's default windowless frame rate.
inline constexpr double kDefaultWindowlessFrameRate = 30;

struct BrowserSettings {
    // False: a failed load leaves the view empty instead of showing the engine's error page.
    bool engineErrorPages = true;
    // Pictures a second a windowless browser paints at most, on a steady beat of that rate.
    double windowlessFrameRate = kDefaultWindowlessFrameRate;
    // An offline run: pictures on the page's own time, each once the last was taken (RenderHandler::
    // PictureTaken). Engines that cannot make one refuse it when they start.
    std::optional<frame::OfflineRun> offline;
};

// When this process is one of the engine's own sub-processes, runs it to its end and returns its exit
// code; otherwise returns -1.
int ExecuteProcess(const MainArgs& args);

// Whether this machine has what the engine needs to start.
bool EngineAvailable(EngineKind kind);

// The versions of an engine that can start: its Chromium's ("156.0.8078.159") and, for Qt WebEngine,
// Qt's; empty where unknown.
struct EngineVersions {
    std::string chromium;
    std::string qt;
};
EngineVersions GetEngineVersions(EngineKind kind);

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app);
void RunMessageLoop();
void QuitMessageLoop();
void Shutdown();

// Asynchronous: the browser comes into being later, on the UI thread, inside the message loop.
bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings);

// Runs `task` on the UI thread once `delayMs` milliseconds have passed, inside the message loop. With no
// delay it may be called from any thread between Initialize and Shutdown; tasks posted from one thread run
// in the order they were posted.
void PostDelayedTask(std::function<void()> task, std::int64_t delayMs);

// Ends the process at once with `code`, without shutting the engine down.
[[noreturn]] void ExitProcess(int code);

}  // namespace engine
