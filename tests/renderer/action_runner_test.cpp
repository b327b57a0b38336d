// The element's actions carried out on a plain page through the fake engine: the scripts they become, when
// they run, and the lines they leave.

#include "renderer/shell/action_runner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/kernel/debug_output.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/shell/action_result_reporter.h"
#include "renderer/shell/plain_page.h"
#include "renderer/shell/report_line.h"

namespace {

using renderer::Action;
using renderer::ActionKind;

// Base 64 read back independently of the encoder; an empty result for anything outside the alphabet.
std::optional<std::string> FromBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Padded base 64 comes in groups of four characters. Empty text passes and decodes to an empty
    // string, which stays distinct from the nullopt given for malformed text.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            const std::size_t value = kAlphabet.find(c);
            // '=' is accepted only as the third or fourth character of the last group. Once one
            // was seen, any other character is refused, so "YW=I" does not decode.
            if (c == '=' && at + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (value == std::string::npos || padding > 0) {
                return std::nullopt;
            }
            // Each character adds six bits, and padding adds six zeros to keep the others in
            // place. "YWI=" has the values 24, 22, 8 and 0, which make 0x616200: the bytes 'a' and
            // 'b', and a third that is dropped for the one '='.
            group = group << 6 | (value == std::string::npos ? 0 : static_cast<std::uint32_t>(value));
        }
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

// The quoted field of a script that follows `opening`, and the script without it.
struct Field {
    std::string value;
    // Keeps the opening and both quotes, so two scripts made from one template with different
    // values have the same rest.
    std::string rest;
};
Field Cut(const std::string& script, const std::string& opening) {
    const std::size_t start = script.find(opening);
    // '<' is outside the base 64 alphabet, so a missing field shows up as "<not base64>" in the
    // helpers below and cannot pass for a decoded value.
    if (start == std::string::npos) return {"<absent>", script};
    const std::size_t from = start + opening.size();
    // The first quote ends the field, since base 64 has none of its own. Cutting "const text =
    // 'YWI=';" gives the value "YWI=" and the rest "const text = '';".
    const std::size_t end = script.find('\'', from);
    return {script.substr(from, end - from), script.substr(0, from) + script.substr(end)};
}

std::string TextOf(const std::string& script) {
    // Works only for scripts that carry a text. Where the script says "const text = null;" the
    // opening is not found and the result is "<not base64>".
    return FromBase64(Cut(script, "const text = '").value).value_or("<not base 64>");
}
std::string PathOf(const std::string& script) {
    // The path names the page function that is called, which can differ from the action asked for:
    // a second Play calls "next".
    return FromBase64(Cut(script, "const path = decode('").value).value_or("<not base 64>");
}
std::string ActionOf(const std::string& script) {
    // The action as it was asked for, whatever function it was turned into.
    return FromBase64(Cut(script, "const action = decode('").value).value_or("<not base 64>");
}

Action Make(ActionKind kind, std::string text = {}, std::string name = {}) {
    Action action;
    action.kind = kind;
    action.text = std::move(text);
    action.name = std::move(name);
    return action;
}

class ActionRunnerTest : public ::testing::Test {
protected:
    // A whole load of the main frame. The runner holds actions until the end of it and then runs
    // those waiting, and a repeated call stands for a new document in the same browser.
    void Load() {
        m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
        m_runner.OnLoadEnd(m_browser, m_browser->GetMainFrame());
    }
    // The list covers all documents: a reload does not empty it, so tests can compare the whole
    // course of calls across loads.
    const std::vector<engine::fake::ScriptCall>& Scripts() { return m_browser->MainFrame().Scripts(); }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& call : Scripts()) paths.push_back(PathOf(call.code));
        return paths;
    }

    std::shared_ptr<engine::fake::FakeBrowser> m_browser = std::make_shared<engine::fake::FakeBrowser>();
    // With false the runner needs nothing but a loaded page. With true, as in the
    // ActionRunnerHistory tests, it also waits for the element's begin message.
    renderer::ActionRunner m_runner{std::make_unique<renderer::PlainPage>(), false};
};

TEST_F(ActionRunnerTest, HostileTextsReachThePageOnlyAsBase64) {
    std::string allBytes;
    // Every ASCII character but zero, so the quotes, the backslash and the control characters are
    // all among them.
    for (int c = 1; c < 128; ++c) allBytes.push_back(static_cast<char>(c));
    const std::string texts[] = {
        "",
        "plain",
        "it's \"quoted\" `back` ${x}",
        "back\\slash\\\\ and \\' and \\u0041",
        "</script><script>alert(1)</script>",
        "line\nbreak\r\nand\ttab",
        "\xE2\x80\xA8 line and paragraph \xE2\x80\xA9 separators",
        "emoji \xF0\x9F\x98\x80 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9 and \xC3\xA9 \xE4\xB8\xAD",
        "'); alert(1); ('",
        allBytes,
        std::string(1024 * 1024, 'x') + "\xF0\x9F\x98\x80'\"",
    };
    Load();
    // The script for an empty text, with the field cut out, serves as the template that the other
    // updates must match. If any part of a text leaked outside the quoted field, the rests would
    // differ.
    const std::string emptyRest = [&] {
        m_runner.Receive(Make(ActionKind::Update, ""));
        return Cut(Scripts().back().code, "const text = '").rest;
    }();
    for (const std::string& text : texts) {
        // Names the text in a failure, cut to 40 bytes because the last one is over a megabyte.
        // For the same reason the texts are compared inside EXPECT_TRUE, which does not print
        // them.
        SCOPED_TRACE(text.substr(0, 40));
        for (const Action& action :
             {Make(ActionKind::Update, text), Make(ActionKind::Call, text, "titles.lower.show")}) {
            m_runner.Receive(action);
            // The reference points into the browser's list, so it is taken afresh after each
            // Receive, which may make the list grow and move.
            const std::string& script = Scripts().back().code;
            // Byte for byte back from the script, and the script is the same template whatever the text.
            EXPECT_TRUE(TextOf(script) == text);
            // A call's script names another function and action, so only updates can be held
            // against the template.
            if (action.kind == ActionKind::Update) {
                EXPECT_EQ(Cut(script, "const text = '").rest, emptyRest);
            }
        }
    }
}

TEST_F(ActionRunnerTest, EachActionCallsItsFunction) {
    Load();
    m_runner.Receive(Make(ActionKind::Update, "u"));
    m_runner.Receive(Make(ActionKind::Play));
    m_runner.Receive(Make(ActionKind::Play));
    m_runner.Receive(Make(ActionKind::Next));
    m_runner.Receive(Make(ActionKind::Stop));
    m_runner.Receive(Make(ActionKind::Call, "c", "titles.lower.show"));
    // The first Play calls "play" and the one after it "next", as the page is already playing;
    // Next calls "next" too. A Call goes to the function it names.
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"update", "play", "next", "next", "stop", "titles.lower.show"}));
    // The second Play calls "next" but is still reported as "play", so a failure line names what
    // the element asked for.
    const std::vector<std::string> actions{"update", "play", "play", "next", "stop", "call"};
    for (std::size_t k = 0; k < actions.size(); ++k) EXPECT_EQ(ActionOf(Scripts()[k].code), actions[k]) << k;
    // Functions of no text get no argument.
    EXPECT_NE(Scripts()[1].code.find("const text = null;"), std::string::npos);
    EXPECT_EQ(TextOf(Scripts()[5].code), "c");
}

// Actions arrive both before the load starts and between its start and end. Neither may run early,
// and the start of the load must not throw away what came before it.
TEST_F(ActionRunnerTest, ActionsWaitForTheLoadAndComeOutInOrder) {
    m_runner.Receive(Make(ActionKind::Update, "first"));
    m_runner.Receive(Make(ActionKind::Play));
    m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
    m_runner.Receive(Make(ActionKind::Update, "second"));
    EXPECT_TRUE(Scripts().empty());
    m_runner.OnLoadEnd(m_browser, m_browser->GetMainFrame());
    EXPECT_EQ(Paths(), (std::vector<std::string>{"update", "play", "update"}));
    EXPECT_EQ(TextOf(Scripts()[0].code), "first");
    EXPECT_EQ(TextOf(Scripts()[2].code), "second");
}

TEST_F(ActionRunnerTest, ANewDocumentPlaysFromTheStartAgain) {
    Load();
    m_runner.Receive(Make(ActionKind::Play));
    m_runner.Receive(Make(ActionKind::Play));
    // The reload action itself, and a load the runner did not ask for (a lost page process loaded again).
    m_runner.Receive(Make(ActionKind::Reload));
    // The reload goes to the browser itself and not to the page, so it adds no script.
    EXPECT_EQ(m_browser->Reloads(), 1);
    m_runner.Receive(Make(ActionKind::Play));
    // The Play after the reload is held, although no OnLoadStart was seen yet: asking for the
    // reload is enough to make the old document count as gone.
    EXPECT_EQ(Scripts().size(), 2u);  // waits for the reloaded page
    Load();
    m_runner.Receive(Make(ActionKind::Play));
    Load();
    m_runner.Receive(Make(ActionKind::Play));
    // The first two calls belong to the first document. The held Play starts the second one, where
    // the next Play becomes "next", and the last load starts over with "play".
    EXPECT_EQ(Paths(), (std::vector<std::string>{"play", "next", "play", "next", "play"}));
}

TEST_F(ActionRunnerTest, ALostPageProcessHoldsActionsUntilThePageIsBack) {
    Load();
    m_runner.Receive(Make(ActionKind::Play));
    // The runner is told of the loss and from then on treats the page as not loaded, so the two
    // actions below wait as they would before a first load.
    m_runner.PageLost();
    m_runner.Receive(Make(ActionKind::Update, "held"));
    m_runner.Receive(Make(ActionKind::Play));
    EXPECT_EQ(Scripts().size(), 1u);
    Load();
    // The held Play calls "play" and not "next", because the page that comes back has not played
    // yet.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"play", "update", "play"}));
}

TEST_F(ActionRunnerTest, AFullWaitingLineDropsLaterActionsWithOneLine) {
    platform::DebugOutputCapture output;
    // No page is loaded, so each action has to wait, and the last ten find the line full.
    for (std::size_t k = 0; k < renderer::kMaxWaitingActions + 10; ++k)
        m_runner.Receive(Make(ActionKind::Update, std::to_string(k)));
    EXPECT_EQ(m_runner.Waiting(), renderer::kMaxWaitingActions);
    // Ten actions were dropped, but only the first drop is reported, so a flood of actions does
    // not flood the output as well.
    EXPECT_EQ(output.Lines().size(), 1u);
    Load();
    ASSERT_EQ(Scripts().size(), renderer::kMaxWaitingActions);
    // The last text to run is that of the last action that still fitted, which shows that later
    // actions are dropped and those already waiting stay.
    EXPECT_EQ(TextOf(Scripts().back().code), std::to_string(renderer::kMaxWaitingActions - 1));
}

TEST_F(ActionRunnerTest, CustomActionsOnAPlainPageAreIgnoredWithOneLine) {
    platform::DebugOutputCapture output;
    Load();
    // Make leaves the id and the payload empty, so they are filled in here.
    Action custom = Make(ActionKind::Custom);
    custom.id = "wipe";
    custom.payload = "{}";
    m_runner.Receive(custom);
    EXPECT_TRUE(Scripts().empty());
    // The whole line is compared, so a change of its wording, or a second line from elsewhere in
    // the runner, fails the test.
    EXPECT_EQ(output.Lines(),
              std::vector<std::wstring>{
                  L"Vitrel: action custom failed: the page is not a graphic: it has no custom actions\n"});
}

// An action as the element sends it.
Action FromMessage(const nlohmann::json& message) {
    // Goes through the real parser, so the test covers the message format too. If ParseAction
    // returns something other than an Action, std::get throws and the test fails at that message.
    return std::get<Action>(renderer::ParseAction(message.dump()));
}

TEST(ActionRunnerHistory, EachLoadedDocumentIsBroughtBackToWhereThePageWasBeforeAnythingElse) {
    const auto browser = std::make_shared<engine::fake::FakeBrowser>();
    renderer::ActionRunner runner(std::make_unique<renderer::PlainPage>(), true);
    const auto load = [&] {
        runner.OnLoadStart(browser, browser->GetMainFrame());
        runner.OnLoadEnd(browser, browser->GetMainFrame());
    };
    const auto paths = [&] {
        std::vector<std::string> got;
        for (const auto& call : browser->MainFrame().Scripts()) {
            // A script without a text has no field to decode, and TextOf would give "<not base64>"
            // for it. Checking first lets such a call read as "play()".
            const bool noText = call.code.find("const text = null;") != std::string::npos;
            got.push_back(PathOf(call.code) + "(" + (noText ? "" : TextOf(call.code)) + ")");
        }
        return got;
    };
    // Nothing runs before the element's begin, even on a loaded page.
    load();
    runner.Receive(FromMessage({{"action", "call"}, {"name", "early"}, {"text", "1"}}));
    EXPECT_TRUE(browser->MainFrame().Scripts().empty());
    runner.Receive(FromMessage({{"action", "begin"},
                                {"data", "kept text"},
                                {"playing", true},
                                {"step", 0},
                                {"calls", {{{"action", "play"}, {"delta", 1}}}}}));
    // The begin message puts the page in its former state first, its data and then its play. The
    // call that came before begin has waited and runs only after that.
    EXPECT_EQ(paths(), (std::vector<std::string>{"update(kept text)", "play()", "early(1)"}));

    // A reload (or a lost page process) brings the new document back, then what waits comes.
    runner.Receive(FromMessage({{"action", "update"}, {"text", "newer"}}));
    // The update above ran at once on the loaded page and is the fourth script. From the reload
    // on, the call "late" has to wait for the new document.
    runner.Receive(FromMessage({{"action", "reload"}}));
    runner.Receive(FromMessage({{"action", "call"}, {"name", "late"}, {"text", "2"}}));
    load();
    // The first four scripts belong to the old document and are skipped below. The new one gets
    // the latest text and not the one from begin, and the call "early", which already ran, is not
    // repeated.
    const std::vector<std::string> all = paths();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              (std::vector<std::string>{"update(newer)", "late(2)"}));
}

TEST(ActionRunnerHistory, AStreamThatEndsWithoutBeginLetsThePageGoOn) {
    const auto browser = std::make_shared<engine::fake::FakeBrowser>();
    renderer::ActionRunner runner(std::make_unique<renderer::PlainPage>(), true);
    runner.OnLoadStart(browser, browser->GetMainFrame());
    runner.OnLoadEnd(browser, browser->GetMainFrame());
    // The page is loaded but no begin has come, so the action waits.
    runner.Receive(FromMessage({{"action", "next"}}));
    EXPECT_TRUE(browser->MainFrame().Scripts().empty());
    // No begin can come any more once the stream is over. The runner stops waiting for it and runs
    // what it holds.
    runner.StreamEnded();
    EXPECT_EQ(browser->MainFrame().Scripts().size(), 1u);
}

TEST(ActionResultReporter, TurnsReportedFailuresIntoOneLineEach) {
    platform::DebugOutputCapture output;
    renderer::ActionResultReporter reporter;
    const auto browser = std::make_shared<engine::fake::FakeBrowser>();
    // True means that the reporter took the message as its own. The text after the prefix is the
    // action, a colon and the reason; the reason may contain colons itself, as the second message
    // does.
    EXPECT_TRUE(reporter.OnConsoleMessage(browser, engine::ConsoleLevel::Error,
                                          "vitrel:action-failed:update:update is not a function"));
    EXPECT_TRUE(reporter.OnConsoleMessage(browser, engine::ConsoleLevel::Error,
                                          "vitrel:action-failed:call:bad\nthing: \xE2\x80\xA8 here"));
    // The page's own messages are not the reporter's.
    EXPECT_FALSE(
        reporter.OnConsoleMessage(browser, engine::ConsoleLevel::Error, "TypeError: x is undefined"));
    // The prefix alone is not enough: the same kind of text at the Info level is left to others.
    EXPECT_FALSE(reporter.OnConsoleMessage(browser, engine::ConsoleLevel::Info,
                                           "vitrel:action-failed:update:not from our script"));
    // The line break and the separator U+2028 inside the second reason each became a space, so one
    // failure cannot spread over several lines. The three spaces before "here" are the two already
    // there and the replaced separator.
    EXPECT_EQ(output.Lines(),
              (std::vector<std::wstring>{L"Vitrel: action update failed: update is not a function\n",
                                         L"Vitrel: action call failed: bad thing:   here\n"}));
}

TEST(OneLine, KeepsTextOnOneLineAndBounded) {
    // Each control character becomes a space of its own and runs are not merged, so "\r\t" leaves
    // two spaces. 0x7F counts as a control character too.
    EXPECT_EQ(renderer::OneLine("a\nb\r\tc\x7F"), "a b  c ");
    // U+2028 and U+2029 take three bytes each in UTF-8 but become a single space, while other
    // characters beyond ASCII are kept as they are.
    EXPECT_EQ(renderer::OneLine("x\xE2\x80\xA8y\xE2\x80\xA9z \xC3\xA9"), "x y z \xC3\xA9");
    // Cut at a character's start, never inside one.
    EXPECT_EQ(renderer::OneLine("ab\xC3\xA9\xC3\xA9", 3), "ab\xC3\xA9...");
    // A text exactly as long as the limit is not cut and gets no dots; they appear only when
    // something was left out, as above.
    EXPECT_EQ(renderer::OneLine("abc", 3), "abc");
}

}  // namespace
