#pragma once

// Actions on a plain web page: each calls a global function of the page. play calls play() the first
// time after the page loaded and next() after that.

#include "renderer/shell/page_kind.h"

namespace renderer {

class PlainPage : public PageKind {
public:
    void DocumentStarted() override { m_playing = false; }
    void Carry(const Action& action, engine::Frame& frame) override;

private:
    bool m_playing = false;
};

}  // namespace renderer
