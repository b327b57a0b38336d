#pragma once

// Runs registration scripts against the registry store, in either direction.
//
// Registering writes each root block in one change of the store: a block that fails leaves nothing of
// itself behind (what the registrar's take-back of a failed block is for), and keys that existed before
// are left as they were. Unregistering skips keys that do not exist.

#include <filesystem>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/kernel/registry_tree.h"
#include "plugin/server/registry_script.h"

namespace server {

enum class ScriptMode { kRegister, kUnregister };

// The longest program path the registrar accepts, in characters (the platform's path limit).
inline constexpr std::size_t kMaxModulePath = 4096;

// "Module" (the program path in double quotes, as a command line names its program), "Module_Raw" (the
// path) and "APPID" (empty). HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) for a path of kMaxModulePath
// characters or more; HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME) for an empty path, one that is not UTF-8, and
// one with a double quote or a control character, which no command line could name unambiguously.
HRESULT ModuleVariables(const std::filesystem::path& module, ScriptVariables& variables);

// One root block applied to a registry tree.
DWORD RegisterRoot(platform::RegistryTree& tree, const ScriptRoot& root);
DWORD UnregisterRoot(platform::RegistryTree& tree, const ScriptRoot& root);

// DISP_E_EXCEPTION, with nothing written, for a script that is not well formed.
HRESULT RunRegistryScript(std::wstring_view script, ScriptMode mode, const ScriptVariables& variables);
// The compiled-in script `id` with the variables of `module`. HRESULT_FROM_WIN32(
// ERROR_RESOURCE_NAME_NOT_FOUND) when there is no such script.
HRESULT RunRegistryScriptResource(UINT id, ScriptMode mode, const std::filesystem::path& module);

}  // namespace server
