#pragma once

// The persistent registry: one RegistryTree kept in one readable text file (see registry_tree.h).
//
// Location: the file named by the environment variable QUENVAR_REGISTRY when it is set and not empty;
// otherwise "quenvar/registry.txt" in the per-user data folder ($XDG_DATA_HOME, else ~/.local/share).
//
// Changes write the file 0644 in a folder that only its owner may write to (made 0755 when missing, and
// kept so when it is ours), so that the file stays fit for ReadTrusted.
//
// Every change takes an exclusive lock on a companion file (the registry path + ".lock"), reads the
// current file, applies the change, writes the whole tree to a new file and renames it over the old one.
// Writers in any number of processes therefore never lose each other's changes, and a reader, which
// takes no lock, always sees one complete version of the file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/basic_types.h"
#include "platform/kernel/registry_tree.h"

namespace platform {

inline constexpr const char* kRegistryVariable = "QUENVAR_REGISTRY";

class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file);
    // The store at the documented location, looked up at each call (tests change the variable).
    static RegistryStore Default();
    static std::filesystem::path DefaultPath();

    const std::filesystem::path& Path() const { return m_file; }

    // The current contents; a missing file is an empty registry. ERROR_INVALID_DATA when the file is not
    // well formed, another system error number when it cannot be read.
    DWORD Read(RegistryTree& tree) const;
    // Read, for contents that decide which program runs (a server's command line): ERROR_ACCESS_DENIED,
    // with `distrust` saying why, when someone other than this user or root could have written the file
    // (see trusted_file.h). A missing file is an empty registry, as for Read.
    DWORD ReadTrusted(RegistryTree& tree, std::string& distrust) const;
    // Applies `change` to the current contents under the lock and stores the result, unless `change`
    // returns an error number, which is then returned with nothing written.
    DWORD Modify(const std::function<DWORD(RegistryTree&)>& change);

    // One-step forms of the RegistryTree operations; a read failure counts as a missing key.
    bool KeyExists(std::wstring_view path) const;
    std::optional<std::wstring> GetValue(std::wstring_view path, std::wstring_view name) const;
    std::optional<std::vector<std::wstring>> SubKeys(std::wstring_view path) const;
    std::optional<std::vector<std::pair<std::wstring, std::wstring>>> Values(std::wstring_view path) const;
    DWORD CreateKey(std::wstring_view path);
    DWORD SetValue(std::wstring_view path, std::wstring_view name, std::wstring_view value);
    DWORD DeleteValue(std::wstring_view path, std::wstring_view name);
    DWORD DeleteKey(std::wstring_view path);
    DWORD DeleteTree(std::wstring_view path);

private:
    std::filesystem::path m_file;
};

}  // namespace platform
