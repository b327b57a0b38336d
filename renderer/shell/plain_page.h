#pragma once

// Actions on a plain web page: each calls a global function of the page, and is done when the function
// has returned (or its promise has been fulfilled). play calls play() the first time after the page loaded
// and next() after that. A page loaded again gets the last update's text (or the host's data) and the
// calls made since, in order. Its load is done when the document has loaded, failed when the main load
// failed.

#include <memory>

#include "renderer/shell/awaited_answers.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

class PlainPage : public PageKind {
public:
    explicit PlainPage(std::shared_ptr<AwaitedAnswers> answers) : m_answers(std::move(answers)) {}

    void DocumentStarted() override { m_playing = false; }
    void Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) override;
    bool Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) override;
    void Dispose(engine::Frame* frame) override;

private:
    std::shared_ptr<AwaitedAnswers> m_answers;
    bool m_playing = false;
};

}  // namespace renderer
