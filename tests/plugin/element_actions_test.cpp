// The page's actions on their way: checked at the element, kept in order while no renderer reads them,
// carried to the renderer's standard input byte for byte, whatever the texts hold, handed on to the next
// renderer as where the page was, and answered.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/bounded_json.h"
#include "common/page_action.h"
#include "platform/kernel/debug_output.h"
#include "plugin/element/title_actions.h"
#include "tests/support/nested_json.h"
#include "tests/support/run_time_host.h"

namespace {

using testing_support::RunTimeTest;

class ActionsTest : public RunTimeTest {
protected:
    void SetUp() override {
        m_file = std::filesystem::temp_directory_path() / ("element-actions-" + std::to_string(getpid()));
        std::filesystem::remove(m_file);
        setenv("FAKE_RENDERER_ACTIONS", m_file.c_str(), 1);
        RunTimeTest::SetUp();
        ASSERT_EQ(m_title.As(m_actions), S_OK);
        // The page is set first: a new task drops the actions kept for the old one.
        Prepare(L"fake:stay", {64, 40});
    }
    void TearDown() override {
        m_actions.Reset();
        RunTimeTest::TearDown();
        unsetenv("FAKE_RENDERER_ACTIONS");
        std::filesystem::remove(m_file);
    }

    // The actions the renderers got, once there are `count` of them; the begin messages that open each
    // renderer's stream go to `begins`.
    std::vector<nlohmann::json> Received(std::size_t count, std::vector<nlohmann::json>* begins = nullptr) {
        std::vector<nlohmann::json> received;
        testing_support::Eventually([&] {
            m_ticked->WorkTick();
            received.clear();
            if (begins) begins->clear();
            std::ifstream in(m_file);
            // The fake renderer may be writing the last line still: only whole lines are read.
            for (std::string line; std::getline(in, line) && !in.eof();) {
                nlohmann::json message = nlohmann::json::parse(line);
                if (message["action"] != "begin")
                    received.push_back(std::move(message));
                else if (begins)
                    begins->push_back(std::move(message));
            }
            return received.size() >= count;
        });
        return received;
    }

    void Start() {
        ASSERT_EQ(m_runTime->Notify(4, 0, 0), S_OK);
        ASSERT_EQ(m_ticked->WorkTick(), 0);
    }

    static com::UniqueBstr Text(const std::string& utf8) { return com::MakeBstr(platform::FromUtf8(utf8)); }

    std::filesystem::path m_file;
    com::ComPtr<IVqTitleActions> m_actions;
};

TEST_F(ActionsTest, ActionsAskedBeforeTheRendererRunsReachItInOrderAndByteForByte) {
    const std::vector<std::string> texts = {
        "",
        "Jane Doe",
        "quote \" and 'single'",
        "back\\slash\\",
        "</script><script>alert(1)</script>",
        "line\nbreak\r\n\ttab",
        "\u2028\u2029 separators",
        "Ж, 日本, 🎬 and \u0001 control",
        "'); update('injected",
        std::string(frame::kMaxActionText, 'x'),
    };
    for (const std::string& text : texts)
        ASSERT_EQ(m_actions->Call(Text("titles.lower.show").get(), Text(text).get()), S_OK);
    ASSERT_EQ(m_actions->Update(Text("{\"name\":\"Jane\"}").get(), TRUE), S_OK);
    ASSERT_EQ(m_actions->Play(1, 3, FALSE), S_OK);
    ASSERT_EQ(m_actions->Next(), S_OK);
    ASSERT_EQ(m_actions->Stop(TRUE), S_OK);
    ASSERT_EQ(m_actions->Custom(Text("highlight").get(), Text("[1, {\"a\": null}]").get()), S_OK);
    ASSERT_EQ(m_actions->Reload(), S_OK);

    Start();
    const std::vector<nlohmann::json> got = Received(texts.size() + 6);
    ASSERT_EQ(got.size(), texts.size() + 6);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(got[k]["action"], "call");
        EXPECT_EQ(got[k]["name"], "titles.lower.show");
        EXPECT_TRUE(got[k]["text"] == texts[k]) << k;
    }
    const std::size_t n = texts.size();
    EXPECT_EQ(got[n], (nlohmann::json{
                          {"action", "update"}, {"text", "{\"name\":\"Jane\"}"}, {"skipAnimation", true}}));
    EXPECT_EQ(got[n + 1],
              (nlohmann::json{{"action", "play"}, {"delta", 1}, {"goto", 3}, {"skipAnimation", false}}));
    EXPECT_EQ(got[n + 2], (nlohmann::json{{"action", "next"}}));
    EXPECT_EQ(got[n + 3], (nlohmann::json{{"action", "stop"}, {"skipAnimation", true}}));
    EXPECT_EQ(got[n + 4],
              (nlohmann::json{{"action", "custom"}, {"id", "highlight"}, {"payload", "[1, {\"a\": null}]"}}));
    EXPECT_EQ(got[n + 5], (nlohmann::json{{"action", "reload"}}));
}

TEST_F(ActionsTest, WhatCannotBeCarriedOutAsAskedIsRefusedAndNothingTravels) {
    platform::DebugOutputCapture output;
    for (const char* name : {"", "1up", "a..b", "a.", ".a", "a b", "alert(1)", "x;y", "a-b", "a[0]"})
        EXPECT_EQ(m_actions->Call(Text(name).get(), Text("text").get()), E_INVALIDARG) << name;
    for (const char* payload : {"", "{", "{'a':1}", "[1,]", "nul"})
        EXPECT_EQ(m_actions->Custom(Text("go").get(), Text(payload).get()), E_INVALIDARG) << payload;
    const std::string tooLong(frame::kMaxActionText + 1, 'x');
    EXPECT_EQ(m_actions->Call(Text("update").get(), Text(tooLong).get()), E_INVALIDARG);
    EXPECT_EQ(m_actions->Update(Text(tooLong).get(), FALSE), E_INVALIDARG);

    // Each refusal is said once.
    EXPECT_EQ(output.Lines().size(), 17u);
    // Only the one good action after them reaches the renderer.
    ASSERT_EQ(m_actions->Call(Text("$ok._x1").get(), Text("fine").get()), S_OK);
    Start();
    const std::vector<nlohmann::json> got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["name"], "$ok._x1");
}

// What no renderer could carry out safely: data nesting deeper than a graphic can read, and calls of
// functions that would run the host's text as script. Each is refused with its own line, and what is
// just within the bound travels.
TEST_F(ActionsTest, DeepDataAndScriptMakingCallsAreRefusedWithTheirLine) {
    const std::string deep = testing_support::NestedArrays(frame::kMaxJsonDepth + 1),
                      deepest = testing_support::NestedArrays(frame::kMaxJsonDepth);
    const std::string megabyte(frame::kMaxActionText, '[');
    const struct {
        std::function<HRESULT(IVqTitleActions&)> ask;
        const wchar_t* line;
    } cases[] = {
        {[&](IVqTitleActions& a) { return a.Update(Text(deep).get(), FALSE); },
         L"Update: the data is longer than 1 MiB, nests more than 256 arrays and objects deep, or is not "
         L"text"},
        {[&](IVqTitleActions& a) { return a.Update(Text(megabyte).get(), FALSE); },
         L"Update: the data is longer than 1 MiB, nests more than 256"},
        {[&](IVqTitleActions& a) { return a.SetData(Text(deep).get()); },
         L"SetData: the data is not JSON of at most 1 MiB and 256 arrays and objects deep"},
        {[&](IVqTitleActions& a) { return a.Custom(Text("go").get(), Text(deep).get()); },
         L"Custom: the payload is not JSON of at most 1 MiB and 256 arrays and objects deep"},
        {[&](IVqTitleActions& a) { return a.Call(Text("eval").get(), Text("alert(1)").get()); },
         L"Call: the name is of a function that would run the text as script"},
        {[&](IVqTitleActions& a) { return a.Call(Text("window.setTimeout").get(), Text("x()").get()); },
         L"Call: the name is of a function that would run the text as script"},
        {[&](IVqTitleActions& a) { return a.Call(Text("top.location.assign").get(), Text("x").get()); },
         L"Call: the name is of a function that would run the text as script"},
        {[&](IVqTitleActions& a) { return a.Call(Text("document.write").get(), Text("<p>").get()); },
         L"Call: the name is of a function that would run the text as script"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        platform::DebugOutputCapture output;
        EXPECT_EQ(c.ask(*m_actions.Get()), E_INVALIDARG);
        const auto lines = output.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::wstring::npos) << testing::PrintToString(lines[0]);
    }
    ASSERT_EQ(m_actions->SetData(Text(deepest).get()), S_OK);
    ASSERT_EQ(m_actions->Update(Text(deepest).get(), FALSE), S_OK);
    ASSERT_EQ(m_actions->Custom(Text("go").get(), Text(deepest).get()), S_OK);
    Start();
    std::vector<nlohmann::json> begins;
    const std::vector<nlohmann::json> got = Received(2, &begins);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["text"], deepest);
    EXPECT_EQ(got[1]["payload"], deepest);
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins[0]["data"], deepest);
}

TEST_F(ActionsTest, ANewTaskDropsWhatWasKeptForTheOldPage) {
    ASSERT_EQ(m_actions->Call(Text("update").get(), Text("for the old page").get()), S_OK);
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,paints=2").get()), S_OK);
    ASSERT_EQ(m_actions->Call(Text("update").get(), Text("for the new page").get()), S_OK);
    Start();
    const std::vector<nlohmann::json> got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["text"], "for the new page");
}

TEST_F(ActionsTest, EachNewRendererBeginsWhereTheLastOneLeftThePage) {
    ASSERT_EQ(m_actions->SetData(Text("{\"name\":\"first\"}").get()), S_OK);
    Start();
    std::vector<nlohmann::json> begins;
    Received(0, &begins);
    ASSERT_TRUE(testing_support::Eventually([&] {
        Received(0, &begins);
        return !begins.empty();
    }));
    // The first renderer of a page gets only the data to load with.
    EXPECT_EQ(begins[0], (nlohmann::json{{"action", "begin"},
                                         {"data", "{\"name\":\"first\"}"},
                                         {"playing", false},
                                         {"step", nullptr},
                                         {"calls", nlohmann::json::array()}}));

    ASSERT_EQ(m_actions->Call(Text("before").get(), Text("forgotten by the update").get()), S_OK);
    ASSERT_EQ(m_actions->Update(Text("{\"name\":\"second\"}").get(), FALSE), S_OK);
    ASSERT_EQ(m_actions->Play(1, -1, FALSE), S_OK);
    ASSERT_EQ(m_actions->Next(), S_OK);
    ASSERT_EQ(m_actions->Call(Text("after").get(), Text("kept").get()), S_OK);
    ASSERT_EQ(m_actions->Custom(Text("flash").get(), Text("{}").get()), S_OK);
    Received(6);

    const std::vector<pid_t> renderers = Renderers();
    ASSERT_EQ(renderers.size(), 1u);
    ASSERT_EQ(kill(renderers[0], SIGKILL), 0);
    ASSERT_TRUE(testing_support::Eventually([&] {
        Received(0, &begins);
        return begins.size() >= 2;
    }));
    // Data and step as the actions left them; for a plain page, the calls since the last update.
    const nlohmann::json& again = begins[1];
    EXPECT_EQ(again["data"], "{\"name\":\"second\"}");
    EXPECT_EQ(again["playing"], true);
    EXPECT_EQ(again["step"], 1);
    ASSERT_EQ(again["calls"].size(), 3u);
    EXPECT_EQ(again["calls"][0]["action"], "play");
    EXPECT_EQ(again["calls"][1]["action"], "next");
    EXPECT_EQ(again["calls"][2]["name"], "after");
    // Nothing is sent twice: the new renderer gets no action after its begin.
    EXPECT_EQ(Received(6).size(), 6u);

    // A new page keeps the data the host set, and nothing else.
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,paints=2").get()), S_OK);
    ASSERT_EQ(m_runTime->Notify(4, 0, 0), S_OK);
    ASSERT_TRUE(testing_support::Eventually([&] {
        Received(0, &begins);
        return begins.size() >= 3;
    }));
    EXPECT_EQ(begins[2]["data"], "{\"name\":\"first\"}");
    // The renderer of the old page was asked to dispose of it before it was ended.
    const std::vector<nlohmann::json> all = Received(7);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.back(), (nlohmann::json{{"action", "dispose"}}));
    EXPECT_EQ(begins[2]["playing"], false);
    EXPECT_TRUE(begins[2]["calls"].empty());
}

TEST_F(ActionsTest, WhatThePageSaysOfItsActionsIsCountedAndFailuresAreSaid) {
    platform::DebugOutputCapture output;
    ASSERT_EQ(m_actions->Call(Text("works").get(), Text("").get()), S_OK);
    ASSERT_EQ(m_actions->Call(Text("fail").get(), Text("").get()), S_OK);
    ASSERT_EQ(m_actions->Next(), S_OK);
    Start();
    LONG done = 0, failed = 0;
    ASSERT_TRUE(testing_support::Eventually([&] {
        m_ticked->WorkTick();
        return SUCCEEDED(m_actions->GetResults(&done, &failed)) && done + failed >= 3;
    }));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(failed, 1);
    const auto lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"The page: action call failed: fail was asked to"), std::wstring::npos);
    EXPECT_EQ(m_actions->SetData(Text("{not json").get()), E_INVALIDARG);
    EXPECT_EQ(m_actions->SetData(Text("").get()), S_OK);
}

// The engine is the renderer's from the next launch on, a restart after an end included, and kept across
// tasks; a running renderer is not replaced for it. Names the renderer does not know are refused.
TEST_F(ActionsTest, TheEngineSetGoesToEveryLaunchFromTheNextOnAndUnknownNamesAreRefused) {
    const auto engineOfTheRenderer = [&] {
        const std::vector<pid_t> renderers = Renderers();
        EXPECT_EQ(renderers.size(), 1u);
        return renderers.empty() ? std::string("(none)") : SwitchOf(renderers[0], "--engine=");
    };
    const auto engineKept = [&] {
        BSTR name = nullptr;
        EXPECT_EQ(m_actions->GetEngine(&name), S_OK);
        const com::UniqueBstr owned(name);
        return platform::ToUtf8(com::BstrView(name));
    };
    EXPECT_EQ(engineKept(), "");
    ASSERT_EQ(m_actions->SetEngine(Text("qtwebengine").get()), S_OK);
    {
        platform::DebugOutputCapture output;
        for (const char* name : {"webkit", "auto", "Chromium", "chromium ", "chromium --no-sandbox"})
            EXPECT_EQ(m_actions->SetEngine(Text(name).get()), E_INVALIDARG) << name;
        const std::vector<std::wstring> lines = output.Lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_NE(lines[0].find(L"SetEngine: the renderer has no engine \"webkit\" (chromium, qtwebengine"),
                  std::wstring::npos)
            << lines[0];
    }
    EXPECT_EQ(engineKept(), "qtwebengine");
    Start();
    EXPECT_EQ(engineOfTheRenderer(), "qtwebengine");

    // A new task keeps it.
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,second").get()), S_OK);
    ASSERT_EQ(m_runTime->Notify(4, 0, 0), S_OK);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    EXPECT_EQ(engineOfTheRenderer(), "qtwebengine");

    // Set while a renderer runs, it waits for the next one: here the restart after the renderer ended.
    ASSERT_EQ(m_actions->SetEngine(Text("chromium").get()), S_OK);
    EXPECT_EQ(m_ticked->WorkTick(), 1);
    const pid_t running = Renderers().at(0);
    EXPECT_EQ(SwitchOf(running, "--engine="), "qtwebengine");
    ASSERT_EQ(kill(running, SIGKILL), 0);
    ASSERT_TRUE(testing_support::Eventually([&] { return m_ticked->WorkTick() == 0; }));
    EXPECT_EQ(engineOfTheRenderer(), "chromium");

    // The empty name gives the choice back to the renderer: no switch at all.
    ASSERT_EQ(m_actions->SetEngine(Text("").get()), S_OK);
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,third").get()), S_OK);
    ASSERT_EQ(m_runTime->Notify(4, 0, 0), S_OK);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    const std::vector<std::string> arguments = testing_support::CommandLine(Renderers().at(0));
    EXPECT_TRUE(std::none_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a.starts_with("--engine");
    })) << testing::PrintToString(arguments);
    EXPECT_EQ(engineKept(), "");
}

}  // namespace
