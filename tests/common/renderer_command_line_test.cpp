/*
 * Pins the text of the renderer's command line and how it is read back. Most tests either compare
 * BuildRendererCommandLine with literal text or send a task through it and SplitCommandLine, then
 * look at the resulting arguments. The round trip shows only that builder and splitter agree with
 * each other, so fixed tables also hold the splitter to the Windows quoting rules. SwitchValue and
 * ParseAtoi, which turn the split arguments into values, have tables of their own for absent,
 * repeated and malformed input.
 */
#include "common/renderer_command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using frame::BuildRendererCommandLine;
using frame::SplitCommandLine;
using Arguments = std::vector<std::string>;

TEST(RendererCommandLine, ExactText) {
    EXPECT_EQ(
        BuildRendererCommandLine("{01234567-89AB-CDEF-0123-456789ABCDEF}", 1658920, "http://x/a b.html"),
        "Vitrel --autoplay-policy=no-user-gesture-required "
        "--regionname={01234567-89AB-CDEF-0123-456789ABCDEF} --fifo-size=1658920 "
        "--url=\"http://x/a b.html\"");
    EXPECT_EQ(
        BuildRendererCommandLine("r", 40, R"(a"b\)"),
        R"(Vitrel --autoplay-policy=no-user-gesture-required --regionname=r --fifo-size=40 --url="a\"b\\")");
}

// The host's rate follows every specified switch, as the shortest text that reads back as the same number.
TEST(RendererCommandLine, TheHostsRateFollowsTheSpecifiedSwitches) {
    // 29.97 and 30000/1001 are different doubles, so they need different texts; rounding to a
    // fixed few digits would merge them.
    const std::pair<double, const char*> cases[] = {
        {25, "25"},
        {50, "50"},
        {29.97, "29.97"},
        {59.94, "59.94"},
        {30000.0 / 1001, "29.97002997002997"},
        {12.5, "12.5"},
        {0.1, "0.1"},
    };
    for (const auto& [rate, text] : cases)
        EXPECT_EQ(
            BuildRendererCommandLine("r", 40, "p", rate),
            std::string("Vitrel --autoplay-policy=no-user-gesture-required --regionname=r --fifo-size=40 "
                        "--url=\"p\" --frame-rate=") +
                text)
            << rate;
}

// The engine's switch comes last, with or without the host's rate; the renderer's default needs none.
TEST(RendererCommandLine, TheEngineFollowsTheRateAndOnlyKnownNamesAreEngines) {
    const std::string base =
        "Vitrel --autoplay-policy=no-user-gesture-required --regionname=r --fifo-size=40 --url=\"p\"";
    EXPECT_EQ(BuildRendererCommandLine("r", 40, "p", 25, "chromium"),
              base + " --frame-rate=25 --engine=chromium");
    // Without a rate the whole --frame-rate switch is left out, so the engine directly follows the
    // url.
    EXPECT_EQ(BuildRendererCommandLine("r", 40, "p", std::nullopt, "qtwebengine"),
              base + " --engine=qtwebengine");
    EXPECT_EQ(BuildRendererCommandLine("r", 40, "p", 25, ""), base + " --frame-rate=25");

    for (const char* name : {"", "chromium", "qtwebengine"})
        EXPECT_TRUE(frame::IsRendererEngine(name)) << name;
    // A name must match whole and in the same case; a blank at either end or a tail such as =1 is
    // enough to reject it.
    for (const char* name : {"auto", "Chromium", "chromium ", " qtwebengine", "qt", "webkit", "chromium=1"})
        EXPECT_FALSE(frame::IsRendererEngine(name)) << name;
}

// Every task must come back as exactly one --url value, with the other switches untouched, and the host's
// rate after it.
void ExpectTaskSurvives(const std::string& task) {
    const Arguments arguments = SplitCommandLine(BuildRendererCommandLine("{R}", 1658920, task));
    // The count must hold before the elements are indexed. A failed ASSERT leaves only this
    // helper, so the caller still goes on to its next task.
    ASSERT_EQ(arguments.size(), 5u) << task;
    EXPECT_EQ(arguments[0], "Vitrel");
    EXPECT_EQ(arguments[1], "--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(arguments[2], "--regionname={R}");
    EXPECT_EQ(arguments[3], "--fifo-size=1658920");
    EXPECT_EQ(arguments[4], "--url=" + task);
    EXPECT_EQ(frame::SwitchValue(arguments, "url"), task);

    const Arguments paced = SplitCommandLine(BuildRendererCommandLine("{R}", 1658920, task, 29.97));
    ASSERT_EQ(paced.size(), 6u) << task;
    // Adding a rate must leave the first five arguments exactly as they were without one.
    EXPECT_EQ(Arguments(paced.begin(), paced.begin() + 5), arguments);
    EXPECT_EQ(paced[5], "--frame-rate=29.97");
}

TEST(RendererCommandLine, AnyTaskStaysOneArgument) {
    const std::string tasks[] = {
        "",
        "http://localhost:8000/page.html?a=1&b=2",
        "/home/user/My Pages/lower third.html",
        R"(C:\pages\)",
        R"(C:\pages\\)",
        R"(a"b)",
        R"(a\"b)",
        R"(a\\"b)",
        R"(" --regionname=evil --url=x)",
        R"(\" --fifo-size=1 \")",
        "\"\"",
        "\"\"\"",
        "tab\there\nnewline\r\n",
        "  leading and trailing blanks  ",
        "Страница — 頁面 — ページ.html",
        "--url=x",
    };
    for (const std::string& task : tasks) ExpectTaskSurvives(task);
}

TEST(RendererCommandLine, LongAndRandomTasksStayOneArgument) {
    std::string longTask;
    while (longTask.size() < 10 * 1024) longTask += R"(http://x/"q"\\ \ é	)";
    ExpectTaskSurvives(longTask);

    // The last two bytes are the halves of one UTF-8 letter and are drawn separately, so tasks can
    // hold broken UTF-8; quoting and splitting must pass bytes through unchanged.
    const std::string alphabet = std::string("\"\\ \t\n-=ab") + "\xC3\xA9";
    // The fixed seed gives the same tasks on each run, so a failing round can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 2000; ++round) {
        std::string task;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k) task += alphabet[random() % alphabet.size()];
        ExpectTaskSurvives(task);
    }
}

TEST(RendererCommandLine, SplitsLikeCommandLineToArgvW) {
    struct Case {
        const char* line;
        Arguments expected;
    };
    // Backslashes count as escapes only before a quote. Three and a quote give one backslash and a
    // literal quote, so the next blank still splits; four and a quote give two backslashes and
    // open a quoted part, so "b c" stays together. A doubled quote inside quotes gives one quote.
    // An empty line still yields one argument, the empty program name.
    const Case cases[] = {
        {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
        {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        {R"(p "a""b")", {"p", R"(a"b)"}},
        {R"(p "")", {"p", ""}},
        {"p \t a\t\tb ", {"p", "a", "b"}},
        {R"("C:\Program Files\Vitrel" x)", {R"(C:\Program Files\Vitrel)", "x"}},
        {R"(C:\a\"b c)", {R"(C:\a\"b)", "c"}},  // the program name takes no escapes
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.expected) << c.line;
}

TEST(RendererCommandLine, SwitchValues) {
    const Arguments arguments = {"Vitrel",    "--regionname=", "--fifo-size=12",
                                 "--url=a=b", "--url=second",  "--urlx=no"};
    // The first of repeated switches wins, its value runs on past a further equals sign, and
    // --urlx does not count as url.
    EXPECT_EQ(frame::SwitchValue(arguments, "url"), "a=b");
    EXPECT_EQ(frame::SwitchValue(arguments, "fifo-size"), "12");
    EXPECT_EQ(frame::SwitchValue(arguments, "regionname"), "");
    // An absent switch and one with an empty value both read as empty text, so a caller can't tell
    // them apart by the value.
    EXPECT_EQ(frame::SwitchValue(arguments, "missing"), "");
    EXPECT_EQ(frame::SwitchValue({"--url=program-name-is-skipped"}, "url"), "");
    // A bare -- ends the switches; what follows is not searched.
    EXPECT_EQ(frame::SwitchValue({"Vitrel", "--", "--url=plain"}, "url"), "");
}

TEST(RendererCommandLine, FifoSizeFollowsAtoi) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    // Reading stops at the first character that doesn't fit, so 0x10 gives 0 and "- 5" gives 0,
    // since the digits must follow the sign directly. Values beyond 32 bits stop at the nearest
    // limit instead of wrapping.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1658920", 1658920},
        {"  \t42", 42},
        {"12 ", 12},
        {"12abc", 12},
        {"+7", 7},
        {"-5", -5},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", kMax},
        {"99999999999", kMax},
        {"-2147483648", kMin},
        {"-99999999999", kMin},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(frame::ParseAtoi(text), expected) << text;
}

}  // namespace
