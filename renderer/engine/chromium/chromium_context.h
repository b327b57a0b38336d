#pragma once

// What the Chromium binding keeps for the life of the engine: the loop, the headless shell and the
// protocol connection to it, our schemes' handlers and the live browsers.

#include <QCoreApplication>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/engine/app.h"
#include "renderer/engine/chromium/devtools_connection.h"
#include "renderer/engine/chromium/file_server.h"
#include "renderer/engine/chromium/headless_shell.h"
#include "renderer/engine/chromium/scheme_requests.h"
#include "renderer/engine/runtime.h"
#include "renderer/engine/scheme.h"

namespace engine::chromium {

class ChromiumBrowser;

struct EngineContext {
    Settings settings;
    RefPtr<App> app;
    std::unique_ptr<QCoreApplication> application;
    std::vector<char*> arguments;
    std::vector<std::string> argumentTexts;
    StartedShell shell;
    std::unique_ptr<DevToolsConnection> connection;
    std::string version;  // the shell's product and version, once it has said
    std::map<std::string, SchemeHandler> schemeHandlers;
    std::unique_ptr<FileServer> fileServer;          // null when it could not start
    std::unique_ptr<SchemeRequests> schemeRequests;  // answers with schemeHandlers through connection
    std::vector<RefPtr<ChromiumBrowser>> browsers;
};

// Null outside Initialize .. Shutdown.
EngineContext* Context();

}  // namespace engine::chromium
