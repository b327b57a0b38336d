/*
 * Writes and removes component category entries in the registry. Each public call handles its
 * whole list inside one Modify callback on the default store, building key paths from the GUIDs'
 * text forms, and converts the Win32 code that Modify returns to an HRESULT. The registering calls
 * leave their loop at the first entry that fails.
 */
#include "platform/com/component_categories.h"

#include <cwchar>
#include <string>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/registry_store.h"

namespace {

std::wstring ImplementedCategoriesKey(REFCLSID clsid) {
    return L"HKCR\\CLSID\\" + com::GuidToString(clsid) + L"\\" + kImplementedCategoriesKey;
}

// Lower-case hex without prefix or leading zeros: 0x0409 gives "409". A 32-bit value needs at most
// 8 digits, so 16 characters always hold it with its terminator.
std::wstring LocaleValueName(LCID lcid) {
    wchar_t name[16];
    std::swprintf(name, std::size(name), L"%x", static_cast<unsigned>(lcid));
    return name;
}

}  // namespace

HRESULT RegisterCategories(ULONG count, const CATEGORYINFO* categories) {
    // A null list is accepted with a count of 0, because the loop then never reads it; the same
    // holds for the two calls below.
    if (count != 0 && categories == nullptr) return E_POINTER;
    return HRESULT_FROM_WIN32(platform::RegistryStore::Default().Modify([&](platform::RegistryTree& tree) {
        for (ULONG k = 0; k < count; ++k) {
            const CATEGORYINFO& category = categories[k];
            const std::wstring key =
                std::wstring(kComponentCategoriesKey) + L"\\" + com::GuidToString(category.catid);
            // The description field need not be terminated when it is full.
            const std::wstring description(
                category.szDescription, wcsnlen(category.szDescription, std::size(category.szDescription)));
            if (const DWORD error = tree.SetValue(key, LocaleValueName(category.lcid), description);
                error != ERROR_SUCCESS) {
                return error;
            }
        }
        return ERROR_SUCCESS;
    }));
}

HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) {
    if (count != 0 && categories == nullptr) return E_POINTER;
    const std::wstring parent = ImplementedCategoriesKey(clsid);
    return HRESULT_FROM_WIN32(platform::RegistryStore::Default().Modify([&](platform::RegistryTree& tree) {
        for (ULONG k = 0; k < count; ++k) {
            if (const DWORD error = tree.CreateKey(parent + L"\\" + com::GuidToString(categories[k]));
                error != ERROR_SUCCESS) {
                return error;
            }
        }
        return ERROR_SUCCESS;
    }));
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, const CATID* categories) {
    if (count != 0 && categories == nullptr) return E_POINTER;
    const std::wstring parent = ImplementedCategoriesKey(clsid);
    return HRESULT_FROM_WIN32(platform::RegistryStore::Default().Modify([&](platform::RegistryTree& tree) {
        // No result of DeleteTree is examined, so the loop covers the whole list and the callback
        // ends with ERROR_SUCCESS.
        for (ULONG k = 0; k < count; ++k) tree.DeleteTree(parent + L"\\" + com::GuidToString(categories[k]));
        return ERROR_SUCCESS;
    }));
}
