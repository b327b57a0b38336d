#pragma once

// What an action means for one kind of page: a plain web page, or a graphic that keeps steps of its own.
// The action runner decides when an action is carried out; the page kind decides what it does, and sees
// that it is answered (see awaited_answers.h).

#include <cstdint>
#include <string>

#include "common/page_action.h"
#include "common/title_history.h"
#include "renderer/engine/browser.h"
#include "renderer/engine/client.h"

namespace renderer {

// How long the page may take over one action before it counts as failed.
inline constexpr int kActionLimitMs = 10000;
// When the renderer itself gives up on a plain page's call that its script has not answered (the page may
// have taken the console away): after the reload's wait for it, so that the two never cross.
inline constexpr int kUnansweredCallMs = kActionLimitMs + 2000;

// What a document that has loaded owes for its load: the id its load is answered under (0: nobody asked),
// and why the main load failed (empty: it did not).
struct OwedLoad {
    std::uint64_t id = 0;
    std::string failure;
};

class PageKind {
public:
    virtual ~PageKind() = default;
    // A new document has started: whatever the kind kept about the last one is forgotten.
    virtual void DocumentStarted() = 0;
    // A document has loaded: answers its load as `load` asks, and brings it to where `history` says the page
    // was, without animating in again, before any action of its own is carried out. Nobody is answered for
    // what is brought back.
    virtual void Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) = 0;
    // Carries out `action` (never reload: that is the runner's) on the page in `frame`; its answer carries
    // `id` (0: nobody is answered, a failure is only said). False when the kind has no such action or cannot
    // take this one: it has been answered as refused, and the page has not seen it.
    virtual bool Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) = 0;
    // Disposes of what the page shows before the renderer is ended; says so with AnswerDisposed, now or
    // once done.
    virtual void Dispose(engine::Frame* frame) = 0;

    // In an offline run, whether the page keeps `action` in a schedule of its own, given to it at once with
    // its page time, rather than being given it when its time has come.
    virtual bool Schedules(const frame::PageAction&) const { return false; }
    // Puts `action` into the page's schedule at page time `atUs`; answered and refused as by Carry.
    virtual bool Schedule(const frame::PageAction&, std::uint64_t, std::int64_t, engine::Frame&) {
        return false;
    }
    // In an offline run, the loaded document's time has reached a picture's (`pageTimeUs`); a copy of
    // `hold` kept holds that picture back until it goes.
    virtual void PageTime(std::int64_t, const engine::PictureHold&, engine::Frame&) {}
};

}  // namespace renderer
