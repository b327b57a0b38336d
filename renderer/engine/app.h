#pragma once

// The application object handed to the engine at start-up.

#include "renderer/engine/client.h"
#include "renderer/engine/types.h"

namespace engine {

class BrowserProcessHandler {
public:
    virtual ~BrowserProcessHandler() = default;
    // Called once on the UI thread when the engine's context is up.
    virtual void OnContextInitialized() = 0;
    virtual RefPtr<Client> GetDefaultClient() { return nullptr; }
};

class App {
public:
    virtual ~App() = default;
    virtual RefPtr<BrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
};

}  // namespace engine
