/*
 * Pins down printf-style formatting into wide strings with the Windows meaning of the string
 * conversions, then the UTF-8 conversion in both directions. Expected texts are written out in
 * full, since the result must match character for character.
 */
#include "platform/kernel/wide_format.h"

#include <gtest/gtest.h>

#include "platform/kernel/utf8.h"

namespace {

using platform::FormatWide;

TEST(WideFormat, StringConversionsFollowTheWideConventions) {
    // "%s" and "%ws" are wide, "%hs" and "%S" narrow; the narrow texts are UTF-8.
    EXPECT_EQ(FormatWide(L"%s|%ws|%ls", L"a", L"b", L"c"), L"a|b|c");
    // The four bytes are two UTF-8 letters of two bytes each.
    EXPECT_EQ(FormatWide(L"%hs|%S", "narrow", "\xD0\x94\xD0\xB0"), L"narrow|Да");
    EXPECT_EQ(FormatWide(L"%c%hc%C", L'Ж', 'x', 'y'), L"Жxy");
    // The width pads, on the right with a minus sign, and the precision cuts: %.2s keeps "xy" of
    // "xyz".
    EXPECT_EQ(FormatWide(L"[%-4s][%4hs][%.2s]", L"ab", "cd", L"xyz"), L"[ab  ][  cd][xy]");
    EXPECT_EQ(FormatWide(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
}

TEST(WideFormat, NumbersAsTheReportFormatsUseThem) {
    struct Case {
        std::wstring got;
        std::wstring expected;
    };
    // %hd keeps the low 16 bits: 70000 - 65536 = 4464. A star takes its width from the arguments,
    // so 4, 7 prints 7 in four columns. %#x puts no prefix before zero.
    const Case cases[] = {
        {FormatWide(L"%08x", 0x800405EBu), L"800405eb"},
        {FormatWide(L"%08x", 0x5u), L"00000005"},
        {FormatWide(L"%#x", 0xC0000005u), L"0xc0000005"},
        {FormatWide(L"%#x", 0u), L"0"},
        {FormatWide(L"%d", -812), L"-812"},
        {FormatWide(L"%ld", static_cast<std::int32_t>(-7)), L"-7"},  // the host's long is 32 bits
        {FormatWide(L"%I64d|%lld", 1LL << 40, -(1LL << 40)), L"1099511627776|-1099511627776"},
        {FormatWide(L"%*d|%-*d|", 4, 7, 3, 8), L"   7|8  |"},
        {FormatWide(L"%.1f%%", 99.95), L"100.0%"},
        {FormatWide(L"%hd", 70000), L"4464"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(WideFormat, TheLogLineComesOutExactly) {
    EXPECT_EQ(FormatWide(L"[tid:%d]:%ws:%ws %ws\n", 812, L"Clock", L"TitleError", L"Ошибка"),
              L"[tid:812]:Clock:TitleError Ошибка\n");
}

TEST(WideFormat, LongTextsAndStrayPercentSigns) {
    const std::wstring page(5000, L'x');
    EXPECT_EQ(FormatWide(L"<%s>", page.c_str()), L"<" + page + L">");
    EXPECT_EQ(FormatWide(L"100%"), L"100%");
    // An unknown conversion is copied as it stands and consumes no argument, so the 3 is still
    // there for %d.
    EXPECT_EQ(FormatWide(L"%y and %d", 3), L"%y and 3");
}

TEST(Utf8, RoundTripAndMalformedInput) {
    const std::wstring text = L"A Ж € \U0001F600";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    EXPECT_EQ(platform::ToUtf8(L"Ж"), "\xD0\x96");
    EXPECT_EQ(platform::FromUtf8("a\xC3"), L"a\uFFFD");          // cut short
    // Each bad byte gets its own replacement character.
    EXPECT_EQ(platform::FromUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // over-long form
}

}  // namespace
