#pragma once

// The guarded call of host-facing methods: the method names itself and the inner call with narrow
// texts, and every failure of the inner call (a failed HRESULT, a thrown _com_error, anything else
// thrown) is reported and turned into the HRESULT the method returns. Nothing escapes.

#include "platform/com/com_error.h"
#include "plugin/diagnostics/error_reporter.h"

namespace diagnostics {

// "Error:0x%08x (%s) with call (%hs) from %hs", reported with `hr` and the element header.
HRESULT ReportCallFailure(ErrorReporter& reporter, HRESULT hr, const char* callText,
                          const char* methodText) noexcept;
// "_com_error exception (%s) with call (%hs) from %hs", reported with the error's code.
HRESULT ReportCallComError(ErrorReporter& reporter, const _com_error& error, const char* callText,
                           const char* methodText) noexcept;
// "Unknown exception with call (%hs) from %hs", reported with E_FAIL.
HRESULT ReportCallUnknownException(ErrorReporter& reporter, const char* callText,
                                   const char* methodText) noexcept;

// Runs `call` (returning HRESULT). A success code comes back as it is, for the method to go on with its
// work; a failure comes back as reported.
template <typename Call>
HRESULT GuardedCall(ErrorReporter& reporter, const char* callText, const char* methodText,
                    Call&& call) noexcept {
    try {
        const HRESULT hr = call();
        return SUCCEEDED(hr) ? hr : ReportCallFailure(reporter, hr, callText, methodText);
    } catch (const _com_error& error) {
        return ReportCallComError(reporter, error, callText, methodText);
    } catch (...) {
        return ReportCallUnknownException(reporter, callText, methodText);
    }
}

}  // namespace diagnostics
