/*
 * Looks up texts by binary search in a sorted copy of the entries, falling back from the wanted
 * language to the neutral one. Only the entries are copied: the characters they view must outlive
 * the table and any view Find returns.
 */
#include "platform/kernel/string_table.h"

#include <algorithm>
#include <tuple>

#include "platform/kernel/thread_locale.h"

namespace platform {

namespace {

bool Before(const StringEntry& a, const StringEntry& b) {
    return std::tie(a.id, a.language) < std::tie(b.id, b.language);
}

}  // namespace

StringTable::StringTable(std::span<const StringEntry> entries) : m_entries(entries.begin(), entries.end()) {
    std::sort(m_entries.begin(), m_entries.end(), Before);
}

std::optional<std::wstring_view> StringTable::Find(UINT id, LANGID language) const {
    const StringEntry key{id, language, {}};
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), key, Before);
    // lower_bound gives the first entry not before the key, which may be another id or language,
    // so both are compared.
    if (found == m_entries.end() || found->id != id || found->language != language) return std::nullopt;
    return found->text;
}

std::wstring StringTable::Load(UINT id, LANGID language) const {
    if (auto text = Find(id, language)) return std::wstring(*text);
    if (auto text = Find(id, kLanguageNeutral)) return std::wstring(*text);
    return {};
}

int StringTable::LoadStringW(UINT id, wchar_t* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return 0;
    const std::wstring text = Load(id, LANGIDFROMLCID(GetThreadLocale()));
    // One place is kept for the terminator: with size 5, "Cancel" is stored as "Canc" and 4 is
    // returned.
    const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), copied, buffer);
    buffer[copied] = L'\0';
    return static_cast<int>(copied);
}

}  // namespace platform
