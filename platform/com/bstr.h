#pragma once

// BSTR: a length-prefixed wide text. The 4 bytes before the first character hold its length in bytes;
// a terminator follows the text, which may itself contain null characters. A null BSTR is the empty text.

#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/basic_types.h"

using OLECHAR = wchar_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Null for a null argument, like the system's.
BSTR SysAllocString(const OLECHAR* text);
// `length` characters from `text`, or zeroed characters when `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
void SysFreeString(BSTR text);

namespace com {

struct BstrFree {
    void operator()(BSTR text) const { SysFreeString(text); }
};
// An owned BSTR.
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

inline UniqueBstr MakeBstr(std::wstring_view text) {
    return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}
inline std::wstring_view BstrView(BSTR text) {
    return {text != nullptr ? text : L"", SysStringLen(text)};
}

}  // namespace com
