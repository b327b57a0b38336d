/*
 * Writes and removes a type library's registry keys, each operation as one callback given to the
 * store's Modify. Both directions build their paths with VersionKey, Hex and PlatformName, so
 * removal finds what registration wrote; a change to one of these must suit both. Removal works
 * upwards from the platform key and drops a parent only when nothing else needs it.
 */
#include "platform/com/type_library.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/registry_store.h"

namespace {

// The buffer has room for the eight digits of a 32-bit value and the terminator. 1033 becomes
// `409`.
std::wstring Hex(unsigned value) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"%x", value);
    return text;
}

// Version 1.10 of a library ends in `\1.a`, since each part is converted by itself.
std::wstring VersionKey(REFGUID libid, WORD major, WORD minor) {
    return std::wstring(kTypeLibKey) + L"\\" + com::GuidToString(libid) + L"\\" + Hex(major) + L"." +
           Hex(minor);
}

const wchar_t* PlatformName(SYSKIND syskind) {
    switch (syskind) {
        case SYS_WIN16:
            return L"win16";
        case SYS_WIN32:
            return L"win32";
        case SYS_MAC:
            return L"mac";
        case SYS_WIN64:
            return L"win64";
    }
    // A value outside the enumeration is filed as win64.
    return L"win64";
}

DWORD WriteLibrary(platform::RegistryTree& tree, const com::TypeLibrary& library, std::wstring_view fullPath,
                   std::wstring_view helpDir) {
    const TLIBATTR& attributes = library.attributes;
    const std::wstring version =
        VersionKey(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum);
    const std::wstring_view description = library.helpString.empty() ? library.name : library.helpString;
    const std::wstring flags = std::to_wstring(attributes.wLibFlags);
    const std::wstring file =
        version + L"\\" + Hex(attributes.lcid) + L"\\" + PlatformName(attributes.syskind);
    // The second members are views: `flags` has to be a named local, or its entry would point to a
    // destroyed string.
    const std::pair<std::wstring, std::wstring_view> entries[] = {{version, description},
                                                                  {version + L"\\FLAGS", flags},
                                                                  {file, fullPath},
                                                                  {version + L"\\HELPDIR", helpDir}};
    for (const auto& [key, value] : entries) {
        // The empty name addresses the key's default value. The first error ends the loop and is
        // handed to Modify as the callback's result.
        if (const DWORD error = tree.SetValue(key, L"", value); error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

// A key whose subkeys cannot be listed counts as having none.
bool HasSubKeys(const platform::RegistryTree& tree, const std::wstring& key) {
    const auto subKeys = tree.SubKeys(key);
    return subKeys && !subKeys->empty();
}

// Key names are compared without regard to case, so `flags` matches `FLAGS`. The sizes are tested
// first because std::equal gets no end for `b`.
bool SameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
           });
}

}  // namespace

HRESULT RegisterTypeLib(const com::TypeLibrary& library, std::wstring_view fullPath,
                        std::wstring_view helpDir) {
    // All of it or nothing: a half-registered library would point clients at a version it never finished.
    return HRESULT_FROM_WIN32(platform::RegistryStore::Default().Modify(
        [&](platform::RegistryTree& tree) { return WriteLibrary(tree, library, fullPath, helpDir); }));
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind) {
    const std::wstring version = VersionKey(libid, major, minor);
    // Tells a version that is not there from a failure of the store: the first gives
    // TYPE_E_REGISTRYACCESS, the second the store's own error as an HRESULT.
    bool registered = true;
    const DWORD error = platform::RegistryStore::Default().Modify([&](platform::RegistryTree& tree) {
        if (!tree.KeyExists(version)) {
            registered = false;
            return ERROR_FILE_NOT_FOUND;  // nothing to write
        }
        const std::wstring locale = version + L"\\" + Hex(lcid);
        tree.DeleteTree(locale + L"\\" + PlatformName(syskind));
        // The locale key stays while another platform is under it, such as win32 after win64 has
        // gone.
        if (!HasSubKeys(tree, locale)) tree.DeleteKey(locale);
        // FLAGS and HELPDIR belong to the version as a whole: they go with the last locale.
        const auto rest = tree.SubKeys(version);
        // If `409`, `FLAGS` and `HELPDIR` remain, `409` sets this and the version stays; if only
        // the last two remain, the whole version goes.
        bool otherLocales = false;
        for (const std::wstring& name : rest.value_or(std::vector<std::wstring>{})) {
            otherLocales = otherLocales || !(SameName(name, L"FLAGS") || SameName(name, L"HELPDIR"));
        }
        if (!otherLocales) tree.DeleteTree(version);
        const std::wstring library = std::wstring(kTypeLibKey) + L"\\" + com::GuidToString(libid);
        // Another version, such as 1.1 beside the removed 1.0, keeps the library key.
        if (!HasSubKeys(tree, library)) tree.DeleteKey(library);
        return ERROR_SUCCESS;
    });
    if (!registered) return TYPE_E_REGISTRYACCESS;
    return HRESULT_FROM_WIN32(error);
}
