#pragma once

// HResultGuard: holds an HRESULT and turns every failure stored into it into a thrown _com_error, which
// takes over the calling thread's error information when there is some (so a report's description
// travels with the exception).

#include "platform/com/hresult.h"

namespace diagnostics {

// Throws _com_error(hr) with the thread's error information, if any.
[[noreturn]] void ThrowComError(HRESULT hr);

class HResultGuard {
public:
    HResultGuard() = default;
    // Checked, like an assignment.
    HResultGuard(HRESULT hr) { *this = hr; }

    // Stores and checks: any failure, E_PENDING included, throws.
    HResultGuard& operator=(HRESULT hr) {
        m_hr = hr;
        if (FAILED(hr)) ThrowComError(hr);
        return *this;
    }
    // Stores without the check (to keep a code that was already reported).
    void Store(HRESULT hr) { m_hr = hr; }

    HRESULT Value() const { return m_hr; }
    operator HRESULT() const { return m_hr; }

private:
    HRESULT m_hr = S_OK;
};

}  // namespace diagnostics
