#pragma once

// The engine port's start, loop and end on Debian's Chromium headless shell. Region mode only: the
// browsers are windowless.

#include <cstdint>
#include <functional>
#include <string>

#include "renderer/engine/runtime.h"
#include "renderer/engine/scheme.h"

namespace engine::chromium {

bool Initialize(const MainArgs& args, const Settings& settings, const RefPtr<App>& app);
void RunMessageLoop();
void QuitMessageLoop();
void Shutdown();
bool CreateBrowser(const WindowInfo& windowInfo, const RefPtr<Client>& client, const std::string& url,
                   const BrowserSettings& settings);
void PostDelayedTask(std::function<void()> task, std::int64_t delayMs);
void SetSchemeHandler(const std::string& scheme, SchemeHandler handler);

// Whether this machine has the shell, so that the binding can start.
bool Available();
// The engine's versions, known before it starts.
EngineVersions Versions();

}  // namespace engine::chromium
