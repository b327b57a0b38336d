#pragma once

// A browser of the engine and its frames, as the renderer's classes see them.

#include <string>

#include "renderer/engine/types.h"

namespace engine {

class Frame {
public:
    virtual ~Frame() = default;
    virtual std::string GetURL() const = 0;
    virtual void LoadURL(const std::string& url) = 0;
    virtual void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) = 0;
};

// The top-level native window of a windowed browser; opaque to the renderer's classes.
using WindowHandle = void*;

class BrowserHost {
public:
    virtual ~BrowserHost() = default;
    // Null for a windowless browser.
    virtual WindowHandle GetWindowHandle() const = 0;
    // Asks for a paint of the view as it stands, even when nothing in it has changed: it comes to the
    // render handler later, on the engine's own time. Nothing happens for a windowed browser.
    virtual void Invalidate(PaintElementType type) = 0;
};

class Browser {
public:
    virtual ~Browser() = default;
    virtual RefPtr<Frame> GetMainFrame() = 0;
    virtual RefPtr<BrowserHost> GetHost() = 0;
    virtual bool IsSame(const RefPtr<Browser>& other) const = 0;
    // Loads the main frame's document again.
    virtual void Reload() = 0;
};

// Gives a native window its text; nothing happens for a null handle.
void SetWindowText(WindowHandle window, const std::string& text);

}  // namespace engine
