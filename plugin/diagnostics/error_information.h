#pragma once

// Setting the thread's COM error information the way every report of the element does.

#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace diagnostics {

// Creates an error record (source: the ProgID registered for `classId`, left out when there is none;
// help context and file only when both are given) and makes it the calling thread's. Returns `code`,
// or DISP_E_EXCEPTION when `code` is 0. When no record can be created nothing is set and the same
// result comes back.
HRESULT SetErrorInformation(const CLSID& classId, std::wstring_view description, const IID& iid, HRESULT code,
                            DWORD helpContext = 0, std::wstring_view helpFile = {});

}  // namespace diagnostics
