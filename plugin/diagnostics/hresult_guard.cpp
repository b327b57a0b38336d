/*
 * Raises an HRESULT as a _com_error that takes ownership of the thread's error record.
 */
#include "plugin/diagnostics/hresult_guard.h"

#include "platform/com/com_error.h"

namespace diagnostics {

void ThrowComError(HRESULT hr) {
    IErrorInfo* record = nullptr;
    // With no record set GetErrorInfo returns S_FALSE, which is not a failure code, hence the
    // comparison with S_OK.
    if (GetErrorInfo(0, &record) != S_OK) record = nullptr;
    throw _com_error(hr, record);
}

}  // namespace diagnostics
