#pragma once

// A program's string table: texts by id and language, compiled into the program. Language 0 holds the
// language-neutral texts (English here), which stand in for any language that has no text of its own.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/basic_types.h"

namespace platform {

struct StringEntry {
    UINT id;
    LANGID language;
    std::wstring_view text;
};

class StringTable {
public:
    explicit StringTable(std::span<const StringEntry> entries);

    // The text of `id` in exactly `language`, if the table has one.
    std::optional<std::wstring_view> Find(UINT id, LANGID language) const;
    // The text in `language`, else the neutral text, else the empty text.
    std::wstring Load(UINT id, LANGID language) const;
    // The ordinary string lookup: the language of the calling thread's user interface (its locale here)
    // with the neutral fall-back, copied into `buffer` truncated to `size` - 1 characters and terminated.
    // Returns the number of characters copied, 0 when there is no text or no room.
    int LoadStringW(UINT id, wchar_t* buffer, int size) const;

private:
    std::vector<StringEntry> m_entries;  // sorted by id, then language
};

}  // namespace platform
