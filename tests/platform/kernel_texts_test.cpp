/*
 * Checks the text side of the platform layer: which locale and language apply, which string or
 * system message that selects, and where debug text ends up. The thread's locale feeds the
 * ordinary string lookup, so tests that depend on it set it first. Debug output goes to the
 * innermost live capture, or to standard error as UTF-8 when there is none.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/hresult.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/string_table.h"
#include "platform/kernel/system_messages.h"
#include "platform/kernel/thread_locale.h"

namespace {

TEST(ThreadLocale, ProcessLocaleFromPosixNames) {
    struct Case {
        const char* name;
        LCID locale;
    };
    // Only the language part before the underscore or other suffix decides, and it must match
    // whole: ru_UA gives 0x0419, but rus does not. Any other language in the list falls back to
    // 0x0409.
    for (const Case& c :
         {Case{"ru_RU.UTF-8", 0x0419}, Case{"ru", 0x0419}, Case{"ru_UA@x", 0x0419},
          Case{"de_DE.UTF-8", 0x0409}, Case{"C", 0x0409}, Case{"C.UTF-8", 0x0409}, Case{"rus", 0x0409}}) {
        EXPECT_EQ(platform::LocaleFromPosixName(c.name), c.locale) << c.name;
    }
}

TEST(ThreadLocale, EachThreadHasItsOwn) {
    SetThreadLocale(0x0419);
    LCID seen = 0;
    // The new thread sees the process default and not the value its creator has just set. The join
    // makes reading seen afterwards free of a race.
    std::thread([&] { seen = GetThreadLocale(); }).join();
    EXPECT_EQ(seen, platform::ProcessDefaultLocale());
    EXPECT_EQ(GetThreadLocale(), 0x0419u);
}

// Covers each combination: 7 has both languages, 8 only the neutral text, 9 only the Russian one.
// Number 10 is left out on purpose for the lookups below.
constexpr platform::StringEntry kEntries[] = {
    {7, kLanguageNeutral, L"Seven"},
    {7, kLanguageRussian, L"Семь"},
    {8, kLanguageNeutral, L"Eight only"},
    {9, kLanguageRussian, L"Только девять"},
};

TEST(StringTable, LanguageWithNeutralFallBack) {
    const platform::StringTable table(kEntries);
    EXPECT_EQ(table.Load(7, kLanguageRussian), L"Семь");
    EXPECT_EQ(table.Load(7, 0x0407), L"Seven");
    EXPECT_EQ(table.Load(8, kLanguageRussian), L"Eight only");
    EXPECT_EQ(table.Load(9, kLanguageEnglishUS), L"");  // no neutral text to fall back on
    EXPECT_EQ(table.Load(10, kLanguageNeutral), L"");
    // Find wants the exact language and reports a miss as nullopt, while Load for the same pair
    // falls back to the neutral text.
    EXPECT_EQ(table.Find(8, kLanguageRussian), std::nullopt);
}

TEST(StringTable, OrdinaryLookupUsesTheThreadLanguageAndTruncates) {
    const platform::StringTable table(kEntries);
    wchar_t buffer[16];
    SetThreadLocale(0x0419);
    EXPECT_EQ(table.LoadStringW(7, buffer, 16), 4);
    EXPECT_STREQ(buffer, L"Семь");
    SetThreadLocale(0x0409);
    // Room for five characters leaves four for text and one for the terminator. The return value
    // counts the text without the terminator.
    EXPECT_EQ(table.LoadStringW(8, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Eigh");
    // A missing string returns 0 and still empties the buffer, which held Eigh until now.
    EXPECT_EQ(table.LoadStringW(10, buffer, 16), 0);
    EXPECT_STREQ(buffer, L"");
}

TEST(SystemMessages, EnglishOnlyOneLineAndErrorNumbersAsHresults) {
    EXPECT_EQ(platform::FormatSystemMessage(static_cast<DWORD>(E_FAIL), 0), L"Unspecified error");
    EXPECT_EQ(platform::FormatSystemMessage(static_cast<DWORD>(E_FAIL), 0x0409), L"Unspecified error");
    // Another language gets no text rather than the English one, so a caller has to handle
    // nullopt. Language 0 does find the English text.
    EXPECT_EQ(platform::FormatSystemMessage(static_cast<DWORD>(E_FAIL), 0x0419), std::nullopt);
    // A plain error number and the same number wrapped as an HRESULT lead to one message.
    EXPECT_EQ(
        platform::FormatSystemMessage(ERROR_INSUFFICIENT_BUFFER, 0),
        platform::FormatSystemMessage(static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)), 0));
    EXPECT_EQ(platform::FormatSystemMessage(0x800405EB, 0), std::nullopt);
    for (DWORD code : {static_cast<DWORD>(E_INVALIDARG), static_cast<DWORD>(DISP_E_TYPEMISMATCH), DWORD{5}}) {
        const auto text = platform::FormatSystemMessage(code, 0);
        // Stops here on a miss, since the next line dereferences the text.
        ASSERT_TRUE(text) << code;
        EXPECT_EQ(text->find_first_of(L"\r\n"), std::wstring::npos);
    }
}

TEST(DebugOutput, CaptureTakesEveryLineWholeAndThenLetsGo) {
    std::vector<std::wstring> lines;
    {
        platform::DebugOutputCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, because the loop changes t while earlier
            // threads are still running.
            threads.emplace_back([t] {
                for (int i = 0; i < 50; ++i) OutputDebugStringW((std::to_wstring(t) + L" line\n").c_str());
            });
        }
        for (auto& thread : threads) thread.join();
        // Taken before the nested capture and the later line, so it holds exactly the 4 * 50 = 200
        // lines of the threads.
        lines = capture.Lines();
        {
            // The inner capture takes over while it lives, and its end gives the output back to
            // the outer one.
            platform::DebugOutputCapture inner;
            OutputDebugStringW(L"inner\n");
            EXPECT_EQ(inner.Lines(), std::vector<std::wstring>{L"inner\n"});
        }
        OutputDebugStringW(L"outer again\n");
        EXPECT_EQ(capture.Lines().back(), L"outer again\n");
    }
    ASSERT_EQ(lines.size(), 200u);
    // Thread numbers have one digit, so dropping the first character leaves the same rest for each
    // line. Mixed output from two threads would not match.
    for (const std::wstring& line : lines) EXPECT_EQ(line.substr(1), L" line\n");
}

TEST(DebugOutput, DefaultSinkWritesUtf8ToStandardError) {
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"[tid:1]:Часы:TitleError x\n");
    // Each of the four Cyrillic letters becomes two bytes, and the ASCII around them stays as it
    // is.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tid:1]:\xD0\xA7\xD0\xB0\xD1\x81\xD1\x8B:TitleError x\n");
}

}  // namespace
