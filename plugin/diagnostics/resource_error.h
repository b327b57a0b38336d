#pragma once

// The plain resource path: objects without the reporting base (the element's property objects) set
// error information from a string-table message, with no log line.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace diagnostics {

// The description is message `id` by the ordinary string lookup (the thread's language, at most 1023
// characters); the code is `failure` when it is a failure, else 0x80040000 + id. Returns that code.
HRESULT ReportResourceError(const CLSID& classId, UINT id, HRESULT failure = S_OK);

}  // namespace diagnostics
