/*
 * Looks up a class's ProgID in the default registry store and returns a copy that the caller owns;
 * an empty value counts as not registered.
 */
#include "platform/com/prog_id.h"

#include <cwchar>
#include <string>

#include "platform/com/task_memory.h"
#include "platform/kernel/registry_store.h"

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (progId == nullptr) return E_INVALIDARG;
    *progId = nullptr;
    const std::wstring key =
        std::wstring(kClassesRoot) + L"\\CLSID\\" + com::GuidToString(clsid) + L"\\ProgID";
    const auto value = platform::RegistryStore::Default().GetValue(key, L"");
    if (!value || value->empty()) return REGDB_E_CLASSNOTREG;
    // The value's size leaves out the terminator, hence one more character here and in the copy.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((value->size() + 1) * sizeof(OLECHAR)));
    if (text == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(text, value->c_str(), value->size() + 1);
    *progId = text;
    return S_OK;
}
