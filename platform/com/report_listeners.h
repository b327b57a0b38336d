#pragma once

// The listeners of an IReportLines object: advised, withdrawn, and each told every report.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/report_lines.h"

namespace com {

class ReportListeners {
public:
    HRESULT Advise(IReportLines::Listener listener, DWORD* cookie);
    HRESULT Unadvise(DWORD cookie);
    // Tells every listener; a listener withdrawn meanwhile may still get this one report.
    void Tell(ReportKind kind, const std::string& text);
    bool Empty() const;

private:
    mutable std::mutex m_mutex;
    std::map<DWORD, std::shared_ptr<const IReportLines::Listener>> m_listeners;
    DWORD m_lastCookie = 0;
};

}  // namespace com
