#pragma once

// The registry's shape held in memory: keys named by paths of backslash-separated names (the first name
// is the root, e.g. "HKCR"), each key with string values by name, the empty name being the key's default
// value. Names compare without regard to case and keep the case they were created with; subkeys and
// values enumerate in that case-blind order.
//
// Text form (UTF-8), one section per key in depth-first order, so that a key without values persists:
//
//   [HKCR\CLSID\{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9}]
//   @="VqTMExtRTPlugIn Class"
//   "AppID"="{...}"
//
// Quoted texts escape backslash, double quote, CR, LF and tab as \\ \" \r \n \t. Lines starting with ";"
// are comments.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/basic_types.h"

namespace platform {

struct CaseBlindLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class RegistryTree {
public:
    bool KeyExists(std::wstring_view path) const;
    // Creates the key and any missing keys above it. ERROR_INVALID_NAME for an empty name in the path
    // or a name with a control character.
    DWORD CreateKey(std::wstring_view path);
    // `name` empty means the default value.
    std::optional<std::wstring> GetValue(std::wstring_view path, std::wstring_view name) const;
    // Creates the key as needed.
    DWORD SetValue(std::wstring_view path, std::wstring_view name, std::wstring_view value);
    // ERROR_FILE_NOT_FOUND when the key or the value is missing.
    DWORD DeleteValue(std::wstring_view path, std::wstring_view name);
    // Deletes a key without subkeys: ERROR_FILE_NOT_FOUND when missing, ERROR_ACCESS_DENIED when it has
    // subkeys (as the system refuses it).
    DWORD DeleteKey(std::wstring_view path);
    // Deletes a key with everything below it; ERROR_FILE_NOT_FOUND when missing.
    DWORD DeleteTree(std::wstring_view path);
    std::optional<std::vector<std::wstring>> SubKeys(std::wstring_view path) const;
    std::optional<std::vector<std::pair<std::wstring, std::wstring>>> Values(std::wstring_view path) const;

    std::string Serialize() const;
    // nullopt when the text is not well formed.
    static std::optional<RegistryTree> Parse(std::string_view text);

private:
    struct Key {
        std::map<std::wstring, std::wstring, CaseBlindLess> values;
        std::map<std::wstring, Key, CaseBlindLess> subkeys;
    };

    const Key* Find(std::wstring_view path) const;
    Key* Find(std::wstring_view path);

    Key m_root;
};

}  // namespace platform
