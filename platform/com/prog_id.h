#pragma once

// Class registration lookups in the registry store (platform/kernel/registry_store.h).

#include "platform/com/bstr.h"
#include "platform/com/guid.h"

// The key of a class: "HKCR\CLSID\{...}".
inline constexpr const wchar_t* kClassesRoot = L"HKCR";

// The default value of "HKCR\CLSID\{clsid}\ProgID", in memory from CoTaskMemAlloc that the caller frees
// with CoTaskMemFree. REGDB_E_CLASSNOTREG when the class or its ProgID is not registered.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
