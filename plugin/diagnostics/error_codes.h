#pragma once

// Codes with a fixed role in the element's error reports.

#include "platform/com/hresult.h"

namespace diagnostics {

// The code of an element message: 0x80040000 + its string-table identifier.
inline constexpr HRESULT MessageCode(UINT id) {
    return static_cast<HRESULT>(0x80040000U + id);
}

// A failure that is reported to the host but never written to the log, like E_PENDING.
inline constexpr HRESULT kUnloggedFailure = static_cast<HRESULT>(0x80042000U);

}  // namespace diagnostics
