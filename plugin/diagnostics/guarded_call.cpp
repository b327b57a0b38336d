/*
 * Builds the report text for each way an inner call can fail and passes it to the element's
 * ReportError, whose result becomes the HRESULT the host sees. GuardedCall uses two of these
 * functions inside its catch clauses, and all three are noexcept, so an exception leaving one
 * would end the process.
 */
#include "plugin/diagnostics/guarded_call.h"

#include "platform/kernel/wide_format.h"

namespace diagnostics {

// A report that cannot even be made (memory ran out while formatting) still returns its code.

HRESULT ReportCallFailure(ErrorReporter& reporter, HRESULT hr, const char* callText,
                          const char* methodText) noexcept {
    try {
        // The temporary string behind c_str() lives until the end of this full expression, so its
        // pointer stays valid while FormatWide reads it.
        const std::wstring text =
            platform::FormatWide(L"Error:0x%08x (%s) with call (%hs) from %hs", static_cast<unsigned>(hr),
                                 reporter.GetErrorMessage(hr).c_str(), callText, methodText);
        return reporter.ReportError(text, hr, true);
    } catch (...) {
        return hr;
    }
}

HRESULT ReportCallComError(ErrorReporter& reporter, const _com_error& error, const char* callText,
                           const char* methodText) noexcept {
    try {
        const std::wstring text =
            platform::FormatWide(L"_com_error exception (%s) with call (%hs) from %hs",
                                 reporter.GetComErrorMessage(error).c_str(), callText, methodText);
        return reporter.ReportError(text, error.Error(), true);
    } catch (...) {
        // A _com_error can hold S_OK, which the host would read as success. An error holding S_OK
        // therefore returns DISP_E_EXCEPTION here, while one holding E_POINTER returns E_POINTER.
        return error.Error() != S_OK ? error.Error() : DISP_E_EXCEPTION;
    }
}

HRESULT ReportCallUnknownException(ErrorReporter& reporter, const char* callText,
                                   const char* methodText) noexcept {
    try {
        const std::wstring text =
            platform::FormatWide(L"Unknown exception with call (%hs) from %hs", callText, methodText);
        return reporter.ReportError(text, E_FAIL, true);
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace diagnostics
