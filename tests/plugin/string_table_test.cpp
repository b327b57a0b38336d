/*
 * Checks the program's message texts in English and Russian. The two table files are included here
 * with a macro that keeps only the ids, and each id from either list is then looked up in both
 * languages. A second test compares selected texts letter for letter.
 */
#include <gtest/gtest.h>

#include <span>

#include "plugin/resources/message_ids.h"
#include "plugin/resources/program_strings.h"

namespace {

using plugin::ProgramStrings;

// The ids of each table, read from the table files themselves, so that a message added to one of them
// is held to having a text in the other.
#define STRING(id, text) id,
constexpr UINT kEnglishIds[] = {
#include "plugin/resources/strings_neutral.inc"
};
constexpr UINT kRussianIds[] = {
#include "plugin/resources/strings_russian.inc"
};
#undef STRING

TEST(ProgramStrings, EveryMessageHasEnglishAndRussianText) {
    // Going through both lists catches a gap on either side: an id present in only one table fails
    // the lookup in the other language.
    for (const auto& ids : {std::span<const UINT>(kEnglishIds), std::span<const UINT>(kRussianIds)})
        for (const UINT id : ids) {
            const auto english = ProgramStrings().Find(id, kLanguageNeutral);
            const auto russian = ProgramStrings().Find(id, kLanguageRussian);
            EXPECT_TRUE(english && !english->empty()) << id;
            EXPECT_TRUE(russian && !russian->empty()) << id;
        }
}

TEST(ProgramStrings, TextsThatFormatsAndTheHostDependOn) {
    struct Case {
        UINT id;
        LANGID language;
        std::wstring_view text;
    };
    const Case cases[] = {
        {plugin::msg::kElementHeader, kLanguageNeutral, L"[Error in element '%ws']\r\n"},
        {plugin::msg::kElementHeader, kLanguageRussian, L"[Ошибка в элементе '%ws']\r\n"},
        {plugin::msg::kTypeName, kLanguageNeutral, L"Doz2"},
        {plugin::msg::kFileFilter, kLanguageRussian, L"Doz2 files|*.htm;*.html|"},
        {plugin::msg::kWrongValueType, kLanguageNeutral,
         L"The type of the value do not correspond to properties type."},
        {plugin::msg::kAutoStartDescription, kLanguageRussian,
         L"Авто\u0063тарт загрузки сайта или html-файла"},
        {plugin::msg::kListYes, kLanguageRussian, L"Да"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramStrings().Find(c.id, c.language), c.text) << c.id;
}

}  // namespace
