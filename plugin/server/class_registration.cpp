/*
 * Writes and removes the registry entries of the server's classes, type library and component
 * categories. Registering runs an entry's script before its categories, and unregistering goes the
 * other way round; the type library comes last in both. Categories themselves are registered by a
 * separate call.
 */
#include "plugin/server/class_registration.h"

#include <cwchar>
#include <string>

#include "platform/com/component_categories.h"
#include "platform/com/type_library.h"
#include "platform/kernel/registry_store.h"
#include "platform/kernel/utf8.h"
#include "plugin/resources/type_library.h"
#include "plugin/server/registrar.h"
#include "plugin/server/server_classes.h"

namespace server {

namespace {

std::wstring ClassKey(REFCLSID clsid) {
    return L"HKCR\\CLSID\\" + com::GuidToString(clsid);
}

// The folder of the library's help file; none when it names no help file.
std::wstring HelpDirectory(const com::TypeLibrary& library) {
    if (library.helpFile.empty()) return {};
    return std::filesystem::path(platform::ToUtf8(library.helpFile)).parent_path().wstring();
}

}  // namespace

// A failure returns at once: entries registered before it stay, and the type library is not
// reached.
HRESULT RegisterServerClasses(const std::filesystem::path& module) {
    for (const ServerClass& entry : ServerClasses()) {
        if (const HRESULT hr =
                RunRegistryScriptResource(entry.registrationScript, ScriptMode::kRegister, module);
            FAILED(hr)) {
            return hr;
        }
        // Such an entry has a script but no class key under which categories could be listed.
        if (entry.clsid == GUID_NULL) continue;
        if (const HRESULT hr = RegisterClassImplCategories(
                entry.clsid, static_cast<ULONG>(entry.implementedCategories.size()),
                entry.implementedCategories.data());
            FAILED(hr)) {
            return hr;
        }
    }
    const com::TypeLibrary& library = plugin::ProgramTypeLibrary();
    return RegisterTypeLib(library, platform::FromUtf8(module.native()), HelpDirectory(library));
}

// A failing script ends the run, leaving later entries and the type library registered. The
// results of removing categories are not looked at, so they cannot stop it.
HRESULT UnregisterServerClasses(const std::filesystem::path& module) {
    platform::RegistryStore store = platform::RegistryStore::Default();
    for (const ServerClass& entry : ServerClasses()) {
        if (entry.clsid != GUID_NULL) {
            UnRegisterClassImplCategories(entry.clsid, static_cast<ULONG>(entry.implementedCategories.size()),
                                          entry.implementedCategories.data());
            // Only when empty: categories that other tools declared for the class stay.
            for (const wchar_t* key : {kRequiredCategoriesKey, kImplementedCategoriesKey}) {
                // Done before the script runs, while the class's own entries are still there.
                store.DeleteKey(ClassKey(entry.clsid) + L"\\" + key);
            }
        }
        if (const HRESULT hr =
                RunRegistryScriptResource(entry.registrationScript, ScriptMode::kUnregister, module);
            FAILED(hr)) {
            return hr;
        }
    }
    // The same attributes that registration used, so that exactly this version, language and
    // platform is removed.
    const TLIBATTR& attributes = plugin::ProgramTypeLibrary().attributes;
    return UnRegisterTypeLib(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum,
                             attributes.lcid, attributes.syskind);
}

HRESULT RegisterServerCategories() {
    HRESULT result = S_OK;
    for (const ServerCategory& category : ServerCategories()) {
        // The empty braces zero the description. The copy below stops one character short of the
        // array, so a description that is too long is cut but still terminated.
        CATEGORYINFO info{category.id, category.locale, {}};
        std::wcsncpy(info.szDescription, category.description, std::size(info.szDescription) - 1);
        // Overwrites an earlier failure: if the first and third of three entries fail, the third's
        // code is returned.
        if (const HRESULT hr = RegisterCategories(1, &info); FAILED(hr)) result = hr;
    }
    return result;
}

}  // namespace server
