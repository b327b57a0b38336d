#pragma once

// Carries out the element's actions on the page in the order they came. The element opens every stream
// with "begin", where the page was; until it has come (or the stream has ended) and while a document
// loads, actions wait (at most kMaxWaitingActions; later ones are dropped with one line). Each document
// that has loaded is first brought back to where the page was, then given the actions that wait. reload,
// begin and dispose are carried out here; every other action is left to the page kind.

#include <cstddef>
#include <deque>
#include <memory>

#include "common/title_history.h"
#include "renderer/engine/client.h"
#include "renderer/shell/action.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

inline constexpr std::size_t kMaxWaitingActions = 1024;

class ActionRunner : public engine::LoadHandler {
public:
    // `awaitBegin`: actions come on a stream that the element opens with "begin".
    ActionRunner(std::unique_ptr<PageKind> kind, bool awaitBegin)
        : m_kind(std::move(kind)), m_begun(!awaitBegin) {}

    void Receive(Action action);
    // The stream has ended, or nothing opened it in time: the page goes on from where it is.
    void StreamEnded();
    // The page's process has ended: actions wait for the page to be loaded again.
    void PageLost();

    void OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                   const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadError(const engine::RefPtr<engine::Browser>&, const engine::RefPtr<engine::Frame>&, int,
                     const std::string&, const std::string&) override {}

    std::size_t Waiting() const { return m_waiting.size(); }
    const frame::TitleHistory& History() const { return m_history; }

private:
    bool Ready() const { return m_loaded && m_begun; }
    // Restores the loaded document and carries out what waits, once both the load and begin are there.
    void CarryWaiting();
    void Carry(const Action& action);

    std::unique_ptr<PageKind> m_kind;
    std::weak_ptr<engine::Browser> m_browser;
    bool m_loaded = false;
    bool m_begun;
    bool m_restored = false;  // the loaded document has been brought back to the history
    bool m_dropping = false;  // the waiting line is full and this has been said
    std::deque<Action> m_waiting;
    frame::TitleHistory m_history;
};

}  // namespace renderer
