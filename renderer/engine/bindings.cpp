// The engine port of a renderer that holds both real bindings: every call goes to the one the engine was
// started with.

#include <unistd.h>

#include <cstdio>

#include "renderer/engine/chromium/chromium_runtime.h"
#include "renderer/engine/qt/qt_runtime.h"
#include "renderer/engine/runtime.h"

namespace engine {

namespace {
EngineKind g_running = EngineKind::QtWebEngine;
bool Chromium() {
    return g_running == EngineKind::Chromium;
}
}  // namespace

int ExecuteProcess(const MainArgs&) {
    // Both engines start their helper processes from their own executables, never from ours.
    return -1;
}

bool EngineAvailable(EngineKind kind) {
    return kind == EngineKind::QtWebEngine || chromium::Available();
}

EngineVersions GetEngineVersions(EngineKind kind) {
    return kind == EngineKind::Chromium ? chromium::Versions() : qt::Versions();
}

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app) {
    g_running = settings.engine;
    return Chromium() ? chromium::Initialize(args, settings, app) : qt::Initialize(args, settings, app);
}

void RunMessageLoop() {
    Chromium() ? chromium::RunMessageLoop() : qt::RunMessageLoop();
}

void QuitMessageLoop() {
    Chromium() ? chromium::QuitMessageLoop() : qt::QuitMessageLoop();
}

void Shutdown() {
    Chromium() ? chromium::Shutdown() : qt::Shutdown();
}

bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings) {
    return Chromium() ? chromium::CreateBrowser(windowInfo, client, url, settings)
                      : qt::CreateBrowser(windowInfo, client, url, settings);
}

void PostDelayedTask(std::function<void()> task, std::int64_t delayMs) {
    Chromium() ? chromium::PostDelayedTask(std::move(task), delayMs)
               : qt::PostDelayedTask(std::move(task), delayMs);
}

void SetSchemeHandler(const std::string& scheme, SchemeHandler handler) {
    Chromium() ? chromium::SetSchemeHandler(scheme, std::move(handler))
               : qt::SetSchemeHandler(scheme, std::move(handler));
}

void ExitProcess(int code) {
    std::fflush(nullptr);
    // Engine threads are running: ending here avoids tearing them down from static destructors.
    _exit(code);
}

}  // namespace engine
