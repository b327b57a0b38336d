#pragma once

// The component categories manager's registration side: categories with their descriptions, and the
// categories a class declares that it implements. Hosts discover plug-ins by looking for classes that
// implement their category.
//
//   HKCR\Component Categories\{catid}                       value named by the locale in hex: description
//   HKCR\CLSID\{clsid}\Implemented Categories\{catid}       (key only)

#include "platform/com/bstr.h"
#include "platform/com/guid.h"

using CATID = GUID;

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    OLECHAR szDescription[128];
};

inline constexpr const wchar_t* kComponentCategoriesKey = L"HKCR\\Component Categories";
inline constexpr const wchar_t* kImplementedCategoriesKey = L"Implemented Categories";
inline constexpr const wchar_t* kRequiredCategoriesKey = L"Required Categories";

// Writes each category's description for its locale; other locales' descriptions stay.
HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories);
HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories);
// Categories that are not registered for the class are passed over.
HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories);
