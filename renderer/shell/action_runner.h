#pragma once

// Carries out the element's actions on the page in the order they came. While a document loads, actions
// wait (at most kMaxWaitingActions; later ones are dropped with one line) and are carried out once its
// load has ended. reload is carried out here; every other action is left to the page kind.

#include <cstddef>
#include <deque>
#include <memory>

#include "renderer/engine/client.h"
#include "renderer/shell/action.h"
#include "renderer/shell/page_kind.h"

namespace renderer {

inline constexpr std::size_t kMaxWaitingActions = 1024;

class ActionRunner : public engine::LoadHandler {
public:
    explicit ActionRunner(std::unique_ptr<PageKind> kind) : m_kind(std::move(kind)) {}

    void Receive(Action action);
    // The page's process has ended: actions wait for the page to be loaded again.
    void PageLost();

    void OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                   const engine::RefPtr<engine::Frame>& frame) override;
    void OnLoadError(const engine::RefPtr<engine::Browser>&, const engine::RefPtr<engine::Frame>&, int,
                     const std::string&, const std::string&) override {}

    std::size_t Waiting() const { return m_waiting.size(); }

private:
    void Carry(const Action& action);

    std::unique_ptr<PageKind> m_kind;
    std::weak_ptr<engine::Browser> m_browser;
    bool m_loaded = false;
    bool m_dropping = false;  // the waiting line is full and this has been said
    std::deque<Action> m_waiting;
};

}  // namespace renderer
