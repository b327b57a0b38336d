#pragma once

// What an action means for one kind of page: a plain web page, or a graphic that keeps steps of its own.
// The action runner decides when an action is carried out; the page kind decides what it does.

#include "common/title_history.h"
#include "renderer/engine/browser.h"
#include "renderer/shell/action.h"

namespace renderer {

class PageKind {
public:
    virtual ~PageKind() = default;
    // A new document has started: whatever the kind kept about the last one is forgotten.
    virtual void DocumentStarted() = 0;
    // A document has loaded: brings it to where `history` says the page was, without animating in again,
    // before any action of its own is carried out.
    virtual void Restore(const frame::TitleHistory& history, engine::Frame& frame) = 0;
    // Carries out `action` (never reload, begin or dispose: those are the runner's) on the page in `frame`.
    virtual void Carry(const Action& action, engine::Frame& frame) = 0;
    // Disposes of what the page shows before the renderer is ended; says so with AnswerDisposed, now or
    // once done.
    virtual void Dispose(engine::Frame* frame) = 0;
};

}  // namespace renderer
