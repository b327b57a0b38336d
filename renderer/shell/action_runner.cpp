#include "renderer/shell/action_runner.h"

#include "common/bounded_json.h"
#include "renderer/shell/report_line.h"

namespace renderer {

void ActionRunner::Receive(Action action) {
    if (action.kind == ActionKind::Begin) {
        m_history = frame::TitleHistory::FromBegin(frame::ParseBoundedJson(action.message));
        m_begun = true;
        CarryWaiting();
        return;
    }
    if (action.kind == ActionKind::Dispose) {
        // Not queued: the renderer is about to be ended, whatever waits.
        const auto browser = m_browser.lock();
        const auto frame = browser && m_loaded ? browser->GetMainFrame() : nullptr;
        m_kind->Dispose(frame.get());
        return;
    }
    if (Ready() && m_waiting.empty()) {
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

void ActionRunner::StreamEnded() {
    if (m_begun) return;
    m_begun = true;
    CarryWaiting();
}

void ActionRunner::PageLost() {
    m_loaded = false;
    m_restored = false;
    m_kind->DocumentStarted();
}

void ActionRunner::OnLoadStart(const engine::RefPtr<engine::Browser>& browser,
                               const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    m_loaded = false;
    m_restored = false;
    m_kind->DocumentStarted();
}

void ActionRunner::OnLoadEnd(const engine::RefPtr<engine::Browser>& browser,
                             const engine::RefPtr<engine::Frame>&) {
    m_browser = browser;
    m_loaded = true;
    m_dropping = false;
    CarryWaiting();
}

void ActionRunner::CarryWaiting() {
    if (!Ready()) return;
    if (!m_restored) {
        m_restored = true;
        const auto browser = m_browser.lock();
        if (auto frame = browser ? browser->GetMainFrame() : nullptr) m_kind->Restore(m_history, *frame);
    }
    // A reload among them starts a new load: the rest wait for that one.
    while (Ready() && !m_waiting.empty()) {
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
        m_restored = false;
        m_kind->DocumentStarted();
        browser->Reload();
        return;
    }
    // What the page is asked from here on is where a document loaded again must be brought back to.
    if (!action.message.empty()) m_history.Record(frame::ParseBoundedJson(action.message));
    if (auto frame = browser->GetMainFrame()) m_kind->Carry(action, *frame);
}

}  // namespace renderer
