/*
 * Keeps callbacks in a mutex-guarded map keyed by cookie and delivers each report to a snapshot of
 * that map.
 */
#include "platform/com/report_listeners.h"

#include <vector>

namespace com {

HRESULT ReportListeners::Advise(IReportLines::Listener listener, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (!listener) return E_INVALIDARG;
    // The counter rises before use, so the first cookie is 1, unlike the 0 a refused call leaves.
    std::lock_guard lock(m_mutex);
    *cookie = ++m_lastCookie;
    m_listeners.emplace(*cookie, std::make_shared<const IReportLines::Listener>(std::move(listener)));
    return S_OK;
}

HRESULT ReportListeners::Unadvise(DWORD cookie) {
    std::lock_guard lock(m_mutex);
    // Withdrawing the same cookie twice gives E_INVALIDARG the second time, as nothing is erased.
    return m_listeners.erase(cookie) != 0 ? S_OK : E_INVALIDARG;
}

void ReportListeners::Tell(ReportKind kind, const std::string& text) {
    std::vector<std::shared_ptr<const IReportLines::Listener>> listeners;
    {
        std::lock_guard lock(m_mutex);
        if (m_listeners.empty()) return;
        // Shared ownership keeps a callback alive for this round even if Unadvise erases its entry
        // meanwhile.
        for (const auto& [cookie, listener] : m_listeners) listeners.push_back(listener);
    }
    // Outside the lock: a listener may advise or withdraw another.
    for (const auto& listener : listeners) (*listener)(kind, text);
}

bool ReportListeners::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_listeners.empty();
}

}  // namespace com
