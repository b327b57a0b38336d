#pragma once

// GUID: the 16-byte identifier of classes, interfaces and regions, with its 38-character text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces, upper-case hexadecimal).

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/kernel/basic_types.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i]) return false;
        }
        return true;
    }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{};

inline constexpr int kGuidTextLength = 38;

// StringFromGUID2: writes the text and its terminator; returns the characters written including the
// terminator (39), or 0 when `size` is less than 39.
int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size);
// CLSIDFromString/IIDFromString: accepts exactly the 38-character form, hexadecimal digits in either
// case; CO_E_CLASSSTRING otherwise (and *guid becomes GUID_NULL).
HRESULT CLSIDFromString(const wchar_t* text, CLSID* guid);
// CoCreateGuid: a fresh random (version 4) GUID.
HRESULT CoCreateGuid(GUID* guid);

namespace com {

std::wstring GuidToString(const GUID& guid);
std::optional<GUID> GuidFromString(std::wstring_view text);
GUID NewGuid();

}  // namespace com
