/*
 * Applies parsed registration scripts to a registry tree or takes them out again.
 * RunRegistryScriptResource finds the script text, derives the variables from the program path and
 * hands both to RunRegistryScript, which parses the whole script before it opens the store. Each
 * root then gets its own Modify call: registering works from parent to child and stops at the
 * first error, while unregistering works from child to parent and does not report deletions that
 * fail.
 */
#include "plugin/server/registrar.h"

#include <algorithm>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/registry_store.h"
#include "platform/kernel/utf8.h"
#include "plugin/resources/registry_scripts.h"

namespace server {

namespace {

using platform::RegistryTree;

// Recurses with the full path so far: under HKCR a key CLSID becomes HKCR\CLSID, which is then the
// parent of its children. A value node without text is written as an empty string.
DWORD RegisterNode(RegistryTree& tree, const std::wstring& parent, const ScriptNode& node) {
    if (node.kind == ScriptNode::Kind::kValue)
        return tree.SetValue(parent, node.name, node.text.value_or(L""));
    const std::wstring path = parent + L"\\" + node.name;
    // The key is rebuilt from nothing, so that entries an older version left beneath it go.
    if (node.marker == KeyMarker::kForceRemove) tree.DeleteTree(path);
    if (const DWORD error = tree.CreateKey(path); error != ERROR_SUCCESS) return error;
    // The empty value name addresses the key's default value. A key without text in the script
    // keeps the default value it has; an empty text overwrites it.
    if (node.text) {
        if (const DWORD error = tree.SetValue(path, L"", *node.text); error != ERROR_SUCCESS) return error;
    }
    for (const ScriptNode& child : node.children) {
        if (const DWORD error = RegisterNode(tree, path, child); error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

// Subkeys go first, because a key is deleted only once nothing is left beneath it. ForceRemove has
// no effect in this direction.
void UnregisterKey(RegistryTree& tree, const std::wstring& parent, const ScriptNode& key) {
    const std::wstring path = parent + L"\\" + key.name;
    if (!tree.KeyExists(path)) return;
    for (const ScriptNode& child : key.children) {
        if (child.kind == ScriptNode::Kind::kKey) UnregisterKey(tree, path, child);
    }
    for (const ScriptNode& child : key.children) {
        if (child.kind == ScriptNode::Kind::kValue) tree.DeleteValue(path, child.name);
    }
    // Keys of other programs beneath it keep it.
    const auto subKeys = tree.SubKeys(path);
    // When the subkeys cannot be listed, the key stays.
    if (key.marker != KeyMarker::kNoRemove && subKeys && subKeys->empty()) tree.DeleteKey(path);
}

}  // namespace

HRESULT ModuleVariables(const std::filesystem::path& module, ScriptVariables& variables) {
    const std::wstring path = platform::FromUtf8(module.native());
    if (path.size() >= kMaxModulePath) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    // A name that is not UTF-8 would be written as some other path.
    const bool unsafe =
        path.empty() || platform::ToUtf8(path) != module.native() ||
        std::any_of(path.begin(), path.end(), [](wchar_t c) { return c == L'"' || c < 0x20 || c == 0x7F; });
    if (unsafe) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    // Assigned only after the checks, so a refused path leaves the caller's variables untouched.
    // APPID is listed although empty, because a script naming an unlisted variable fails to parse.
    variables = {{L"Module", L"\"" + path + L"\""}, {L"Module_Raw", path}, {L"APPID", L""}};
    return S_OK;
}

DWORD RegisterRoot(RegistryTree& tree, const ScriptRoot& root) {
    for (const ScriptNode& key : root.keys) {
        if (const DWORD error = RegisterNode(tree, root.root, key); error != ERROR_SUCCESS) return error;
    }
    return ERROR_SUCCESS;
}

DWORD UnregisterRoot(RegistryTree& tree, const ScriptRoot& root) {
    for (const ScriptNode& key : root.keys) UnregisterKey(tree, root.root, key);
    return ERROR_SUCCESS;
}

HRESULT RunRegistryScript(std::wstring_view script, ScriptMode mode, const ScriptVariables& variables) {
    const auto roots = ParseRegistryScript(script, variables);
    if (!roots) return DISP_E_EXCEPTION;
    platform::RegistryStore store = platform::RegistryStore::Default();
    for (const ScriptRoot& root : *roots) {
        // An error in a later root does not take back the roots before it.
        const DWORD error = store.Modify([&](RegistryTree& tree) {
            return mode == ScriptMode::kRegister ? RegisterRoot(tree, root) : UnregisterRoot(tree, root);
        });
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

HRESULT RunRegistryScriptResource(UINT id, ScriptMode mode, const std::filesystem::path& module) {
    const auto script = plugin::RegistryScript(id);
    if (!script) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    ScriptVariables variables;
    if (const HRESULT hr = ModuleVariables(module, variables); FAILED(hr)) return hr;
    return RunRegistryScript(platform::FromUtf8(*script), mode, variables);
}

}  // namespace server
