#pragma once

// A browser's client: the handlers the engine asks for while the browser lives. A getter that returns
// null leaves that concern to the engine's defaults.

#include <string>

#include "renderer/engine/browser.h"
#include "renderer/engine/render_handler.h"
#include "renderer/engine/types.h"

namespace engine {

// Chromium's network error code of a load that was cancelled (by the user or a new navigation).
inline constexpr int kErrAborted = -3;

class DisplayHandler {
public:
    virtual ~DisplayHandler() = default;
    virtual void OnTitleChange(const RefPtr<Browser>& browser, const std::string& title) = 0;
};

class LifeSpanHandler {
public:
    virtual ~LifeSpanHandler() = default;
    // Returning true cancels the popup; the engine's default allows it.
    virtual bool OnBeforePopup(const RefPtr<Browser>&, const std::string& /*targetUrl*/) { return false; }
    virtual void OnAfterCreated(const RefPtr<Browser>& browser) = 0;
    // Returning false lets the engine close the window normally.
    virtual bool DoClose(const RefPtr<Browser>&) { return false; }
    virtual void OnBeforeClose(const RefPtr<Browser>& browser) = 0;
};

class LoadHandler {
public:
    virtual ~LoadHandler() = default;
    virtual void OnLoadError(const RefPtr<Browser>& browser, const RefPtr<Frame>& frame, int errorCode,
                             const std::string& errorText, const std::string& failedUrl) = 0;
};

class Client {
public:
    virtual ~Client() = default;
    virtual RefPtr<RenderHandler> GetRenderHandler() { return nullptr; }
    virtual RefPtr<DisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual RefPtr<LifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual RefPtr<LoadHandler> GetLoadHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived() { return false; }
};

}  // namespace engine
