#pragma once

// What an action means for one kind of page. A plain web page is one kind; graphics that keep steps of
// their own can be another beside it. The action runner decides when an action is carried out; the page
// kind decides what it does.

#include "renderer/engine/browser.h"
#include "renderer/shell/action.h"

namespace renderer {

class PageKind {
public:
    virtual ~PageKind() = default;
    // A new document has started: whatever the kind kept about the last one is forgotten.
    virtual void DocumentStarted() = 0;
    // Carries out `action` (never reload: that is the runner's) on the page in `frame`.
    virtual void Carry(const Action& action, engine::Frame& frame) = 0;
};

}  // namespace renderer
