/*
 * Holds a tree of named keys in nested ordered maps and turns it into line-based text and back.
 * Paths are split at backslashes and walked one name at a time from a root that has no name, so no
 * path leads to the root itself. Key names are checked only where keys are created, and both
 * setting a value and parsing go through that step. Writing and parsing mirror each other: a
 * marker or escape that one emits must be accepted by the other, so change them together.
 */
#include "platform/kernel/registry_tree.h"

#include <algorithm>
#include <cwctype>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/utf8.h"

namespace platform {

namespace {

// Empty names are kept for the callers to refuse: `A\` gives A and an empty name, and an empty
// path gives one empty name rather than an empty list.
std::vector<std::wstring> SplitPath(std::wstring_view path) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(L'\\', start);
        names.emplace_back(path.substr(start, end == std::wstring_view::npos ? end : end - start));
        if (end == std::wstring_view::npos) return names;
        start = end + 1;
    }
}

// Section headers are written without escapes, so a line break inside a key name would split its
// header in two.
bool IsValidName(const std::wstring& name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 0x20; });
}

// Works on UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so they cannot
// match a case below. Escaping line breaks keeps each value on one line, which Parse relies on.
void AppendQuoted(std::string& out, std::wstring_view text) {
    out += '"';
    for (char c : ToUtf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Reads a quoted text at the start of `line`; returns the text and moves `line` past it.
std::optional<std::wstring> TakeQuoted(std::string_view& line) {
    if (line.empty() || line.front() != '"') return std::nullopt;
    std::string bytes;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Drops the closing quote too: in `"AppID"="x"` it is at index 6, so 7 bytes go and
            // `="x"` is left. A failed read leaves `line` unmoved.
            line.remove_prefix(i + 1);
            return FromUtf8(bytes);
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is refused.
        if (++i == line.size()) return std::nullopt;
        switch (line[i]) {
            case '\\':
            case '"':
                bytes += line[i];
                break;
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// The maps treat two names as equal when neither orders before the other, so HKCR and hkcr share
// one entry. towupper follows the C locale in force, and a change of it must not reorder names
// already stored.
bool CaseBlindLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towupper(static_cast<wint_t>(x)) < std::towupper(static_cast<wint_t>(y));
    });
}

const RegistryTree::Key* RegistryTree::Find(std::wstring_view path) const {
    const Key* key = &m_root;
    for (const std::wstring& name : SplitPath(path)) {
        const auto found = key->subkeys.find(name);
        if (found == key->subkeys.end()) return nullptr;
        key = &found->second;
    }
    return key;
}

RegistryTree::Key* RegistryTree::Find(std::wstring_view path) {
    // Casting const away is sound here because this overload is only called on a non-const tree.
    return const_cast<Key*>(std::as_const(*this).Find(path));
}

bool RegistryTree::KeyExists(std::wstring_view path) const {
    return Find(path) != nullptr;
}

DWORD RegistryTree::CreateKey(std::wstring_view path) {
    const std::vector<std::wstring> names = SplitPath(path);
    // Checking all names before adding the first means a bad path leaves the tree untouched.
    if (!std::all_of(names.begin(), names.end(), IsValidName)) return ERROR_INVALID_NAME;
    Key* key = &m_root;
    for (const std::wstring& name : names) key = &key->subkeys[name];
    return ERROR_SUCCESS;
}

std::optional<std::wstring> RegistryTree::GetValue(std::wstring_view path, std::wstring_view name) const {
    const Key* key = Find(path);
    if (key == nullptr) return std::nullopt;
    const auto found = key->values.find(std::wstring(name));
    if (found == key->values.end()) return std::nullopt;
    return found->second;
}

DWORD RegistryTree::SetValue(std::wstring_view path, std::wstring_view name, std::wstring_view value) {
    if (const DWORD error = CreateKey(path); error != ERROR_SUCCESS) return error;
    auto& values = Find(path)->values;
    const auto [slot, inserted] = values.try_emplace(std::wstring(name), value);
    // An existing entry keeps the spelling of its name; only its text is replaced.
    if (!inserted) slot->second = value;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::DeleteValue(std::wstring_view path, std::wstring_view name) {
    Key* key = Find(path);
    if (key == nullptr || key->values.erase(std::wstring(name)) == 0) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

DWORD RegistryTree::DeleteKey(std::wstring_view path) {
    const Key* key = Find(path);
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    // Values do not block the deletion; they go with the key.
    if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
    return DeleteTree(path);
}

DWORD RegistryTree::DeleteTree(std::wstring_view path) {
    const std::size_t split = path.rfind(L'\\');
    // The entry is erased from its parent's map, which destroys everything nested in it:
    // `HKCR\A\B` erases B from `HKCR\A`, while a single name is erased from the root.
    Key* parent = split == std::wstring_view::npos ? &m_root : Find(path.substr(0, split));
    const std::wstring name(split == std::wstring_view::npos ? path : path.substr(split + 1));
    if (parent == nullptr || parent->subkeys.erase(name) == 0) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

std::optional<std::vector<std::wstring>> RegistryTree::SubKeys(std::wstring_view path) const {
    const Key* key = Find(path);
    if (key == nullptr) return std::nullopt;
    std::vector<std::wstring> names;
    for (const auto& [name, subkey] : key->subkeys) names.push_back(name);
    return names;
}

std::optional<std::vector<std::pair<std::wstring, std::wstring>>> RegistryTree::Values(
    std::wstring_view path) const {
    const Key* key = Find(path);
    if (key == nullptr) return std::nullopt;
    return std::vector<std::pair<std::wstring, std::wstring>>(key->values.begin(), key->values.end());
}

std::string RegistryTree::Serialize() const {
    std::string out = "; Quenvar registry. Written whole on every change; edit only while nothing runs.\n";
    auto write = [&out](auto& self, const Key& key, const std::wstring& path) -> void {
        out += "\n[" + ToUtf8(path) + "]\n";
        for (const auto& [name, value] : key.values) {
            if (name.empty()) {
                // The bare @ marks the default value; a value really named @ is written in quotes,
                // so the two stay distinct.
                out += '@';
            } else {
                AppendQuoted(out, name);
            }
            out += '=';
            AppendQuoted(out, value);
            out += '\n';
        }
        // Subkeys come after the key's own values, because a value line belongs to the nearest
        // header above it.
        for (const auto& [name, subkey] : key.subkeys) self(self, subkey, path + L"\\" + name);
    };
    for (const auto& [name, key] : m_root.subkeys) write(write, key, name);
    return out;
}

std::optional<RegistryTree> RegistryTree::Parse(std::string_view text) {
    RegistryTree tree;
    std::optional<std::wstring> current;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return std::nullopt;
            current = FromUtf8(line.substr(1, line.size() - 2));
            // This also refuses `[]`, whose path is one empty name. A repeated header is accepted
            // and adds to the same key.
            if (tree.CreateKey(*current) != ERROR_SUCCESS) return std::nullopt;
            continue;
        }
        if (!current) return std::nullopt;
        std::wstring name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quoted = TakeQuoted(line);
            // A quoted empty name is refused because the default value is spelled @.
            if (!quoted || quoted->empty()) return std::nullopt;
            name = std::move(*quoted);
        }
        if (line.empty() || line.front() != '=') return std::nullopt;
        line.remove_prefix(1);
        auto value = TakeQuoted(line);
        // Nothing may follow the closing quote, not even a space.
        if (!value || !line.empty()) return std::nullopt;
        // The key exists since its header was read, so this cannot fail; for a repeated name the
        // last line wins.
        tree.SetValue(*current, name, *value);
    }
    return tree;
}

}  // namespace platform
