#include "renderer/shell/action_runner.h"

#include "renderer/shell/report_line.h"

namespace renderer {

void ActionRunner::Receive(Action action) {
    if (m_loaded) {
        Carry(action);
        return;
    }
    if (m_waiting.size() < kMaxWaitingActions) {
        m_waiting.push_back(std::move(action));
        return;
    }
    if (!m_dropping)
        ReportLine(std::to_string(kMaxWaitingActions) +
                   " actions already wait for the page to load: the next ones are dropped until it has");
    m_dropping = true;
}

void ActionRunner::PageLost() {
    m_loaded = false;
    m_kind->DocumentStarted();
}

void ActionRunner::OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                               const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    m_loaded = false;
    m_kind->DocumentStarted();
}

void ActionRunner::OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                             const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    m_loaded = true;
    m_dropping = false;
    // A reload among them starts a new load: the rest wait for that one.
    while (m_loaded && !m_waiting.empty()) {
        const Action action = std::move(m_waiting.front());
        m_waiting.pop_front();
        Carry(action);
    }
}

void ActionRunner::Carry(const Action& action) {
    const auto browser = m_browser.lock();
    if (!browser) return;
    if (action.kind == ActionKind::Reload) {
        m_loaded = false;
        m_kind->DocumentStarted();
        browser->Reload();
        return;
    }
    if (auto frame = browser->GetMainFrame()) m_kind->Carry(action, *frame);
}

}  // namespace renderer
