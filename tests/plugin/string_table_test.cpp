#include <gtest/gtest.h>

#include "plugin/resources/message_ids.h"
#include "plugin/resources/program_strings.h"

namespace {

using plugin::ProgramStrings;

TEST(ProgramStrings, EveryMessageHasEnglishAndRussianText) {
    std::vector<UINT> ids;
    for (UINT id = 101; id <= 119; ++id) ids.push_back(id);
    for (UINT id :
         {1154u, 1172u, 1173u, 1174u, 1175u, 1176u, 1177u, 1222u, 1223u, 1511u, 1512u, 1514u, 1515u, 1516u}) {
        ids.push_back(id);
    }
    for (UINT id : ids) {
        const auto english = ProgramStrings().Find(id, kLanguageNeutral);
        const auto russian = ProgramStrings().Find(id, kLanguageRussian);
        ASSERT_TRUE(english && !english->empty()) << id;
        ASSERT_TRUE(russian && !russian->empty()) << id;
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
