#pragma once

// The fake binding's record of what the renderer asked of the engine.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "renderer/engine/runtime.h"
#include "renderer/engine/scheme.h"
#include "renderer/engine/url_request.h"

namespace engine::fake {

struct CreatedBrowser {
    WindowInfo windowInfo;
    RefPtr<Client> client;
    std::string url;
    BrowserSettings settings;
};

struct DelayedTask {
    std::function<void()> task;
    std::int64_t delayMs;
};

// Thrown by ExitProcess, so a test sees the exit instead of losing its process.
struct ProcessExit {
    int code;
};

struct FakeEngine {
    std::optional<Settings> initializedWith;
    RefPtr<App> app;
    bool loopRan = false;
    int quitCalls = 0;
    bool shutDown = false;
    std::vector<CreatedBrowser> browsers;
    std::vector<RefPtr<Request>> requests;
    std::vector<RefPtr<URLRequestClient>> requestClients;
    int executeProcessResult = -1;
    bool chromiumAvailable = true;  // as on a machine set up by scripts/setup
    EngineVersions chromiumVersions{"156.0.8078.159", ""};
    EngineVersions qtVersions{"102.0.5005.177", "6.4.2"};
    std::vector<DelayedTask> delayedTasks;  // posted and not yet run: a test runs them
    std::map<std::string, SchemeHandler> schemeHandlers;
};

// Cleared by Reset; every call of the binding records into it.
FakeEngine& Engine();
void Reset();

}  // namespace engine::fake
