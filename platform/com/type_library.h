#pragma once

// Type libraries as the server carries them (a description compiled into the program) and their
// registration, which writes what the system writes for a library without automation interfaces:
//
//   HKCR\TypeLib\{libid}\{major}.{minor}              @ = help string (the name when there is none)
//   ...\{major}.{minor}\FLAGS                          @ = library flags, decimal
//   ...\{major}.{minor}\{lcid in hex}\{win32|win64}    @ = full path of the file holding the library
//   ...\{major}.{minor}\HELPDIR                        @ = help folder, empty for none
//
// Version numbers and the locale are written in lower-case hexadecimal without leading zeros.

#include <string_view>

#include "platform/com/guid.h"

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

namespace com {

struct TypeLibraryClass {
    CLSID clsid;
    std::wstring_view name;
    std::wstring_view helpString;
};

struct TypeLibrary {
    TLIBATTR attributes;
    std::wstring_view name;
    std::wstring_view helpString;
    // Empty when the library names no help file.
    std::wstring_view helpFile;
    TypeLibraryClass coclass;
};

}  // namespace com

inline constexpr const wchar_t* kTypeLibKey = L"HKCR\\TypeLib";

HRESULT RegisterTypeLib(const com::TypeLibrary& library, std::wstring_view fullPath,
                        std::wstring_view helpDir);
// Removes one locale and platform of one version, and the version and library keys when nothing else
// remains under them. TYPE_E_REGISTRYACCESS when that version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
