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

class Browser {
  public:
    virtual ~Browser() = default;
    virtual RefPtr<Frame> GetMainFrame() = 0;
    virtual bool IsSame(const RefPtr<Browser>& other) const = 0;
};

}  // namespace engine
