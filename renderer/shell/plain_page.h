#pragma once

// Actions on a plain web page: each calls a global function of the page. play calls play() the first
// time after the page loaded and next() after that. A page loaded again gets the last update's text (or
// the host's data) and the calls made since, in order.

#include "renderer/shell/page_kind.h"

namespace renderer {

class PlainPage : public PageKind {
public:
    void DocumentStarted() override { m_playing = false; }
    void Restore(const frame::TitleHistory& history, engine::Frame& frame) override;
    void Carry(const Action& action, engine::Frame& frame) override;
    void Dispose(engine::Frame* frame) override;

private:
    bool m_playing = false;
};

}  // namespace renderer
