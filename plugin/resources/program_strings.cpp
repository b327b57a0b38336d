#include "plugin/resources/program_strings.h"

namespace plugin {

namespace {

// L"" in front makes each narrow literal of the table files wide; the sources are UTF-8.
#define STRING(id, text) {id, kNeutral, L"" text},
constexpr LANGID kNeutral = kLanguageNeutral;
constexpr platform::StringEntry kNeutralEntries[] = {
#include "plugin/resources/strings_neutral.inc"
};
#undef STRING

#define STRING(id, text) {id, kRussian, L"" text},
constexpr LANGID kRussian = kLanguageRussian;
constexpr platform::StringEntry kRussianEntries[] = {
#include "plugin/resources/strings_russian.inc"
};
#undef STRING

std::vector<platform::StringEntry> AllEntries() {
    std::vector<platform::StringEntry> entries(std::begin(kNeutralEntries), std::end(kNeutralEntries));
    entries.insert(entries.end(), std::begin(kRussianEntries), std::end(kRussianEntries));
    return entries;
}

}  // namespace

const platform::StringTable& ProgramStrings() {
    static const platform::StringTable table(AllEntries());
    return table;
}

}  // namespace plugin
