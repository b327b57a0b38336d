#pragma once

// The engine's views framework: a browser placed inside a view, and the view's top-level window.

#include <string>

#include "renderer/engine/browser.h"
#include "renderer/engine/types.h"

namespace engine {

class ViewsWindow {
public:
    virtual ~ViewsWindow() = default;
    virtual void SetTitle(const std::string& title) = 0;
};

class BrowserView {
public:
    virtual ~BrowserView() = default;
    // The view that holds `browser`, or null when the browser was not placed in one.
    static RefPtr<BrowserView> GetForBrowser(const RefPtr<Browser>& browser);
    virtual RefPtr<ViewsWindow> GetWindow() = 0;
};

}  // namespace engine
