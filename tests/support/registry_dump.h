#pragma once

// The registry store's contents as lines a test can compare: "KEY" for each key, then "KEY @=TEXT" for
// its default value and "KEY NAME=TEXT" for each named value, depth first, in the store's order.

#include <string>
#include <vector>

#include "platform/kernel/registry_store.h"
#include "platform/kernel/utf8.h"

namespace testing_support {

inline void DumpKey(const platform::RegistryTree& tree, const std::wstring& path,
                    std::vector<std::string>& lines) {
    const std::string key = platform::ToUtf8(path);
    lines.push_back(key);
    for (const auto& [name, value] :
         tree.Values(path).value_or(std::vector<std::pair<std::wstring, std::wstring>>{})) {
        lines.push_back(key + " " + (name.empty() ? "@" : platform::ToUtf8(name)) + "=" +
                        platform::ToUtf8(value));
    }
    for (const std::wstring& sub : tree.SubKeys(path).value_or(std::vector<std::wstring>{})) {
        DumpKey(tree, path + L"\\" + sub, lines);
    }
}

inline std::vector<std::string> DumpRegistry(const platform::RegistryStore& store) {
    platform::RegistryTree tree;
    std::vector<std::string> lines;
    if (store.Read(tree) != 0) return {"<unreadable>"};
    if (tree.KeyExists(L"HKCR")) DumpKey(tree, L"HKCR", lines);
    return lines;
}

}  // namespace testing_support
