// The page's actions on their way: checked at the element, kept in order while no renderer reads them,
// and carried to the renderer's standard input byte for byte, whatever the texts hold.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/kernel/debug_output.h"
#include "plugin/element/title_actions.h"
#include "plugin/link/page_actions.h"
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

    // The messages the renderer got, once there are `count` of them.
    std::vector<nlohmann::json> Received(std::size_t count) {
        std::vector<nlohmann::json> received;
        testing_support::Eventually([&] {
            m_ticked->WorkTick();
            received.clear();
            std::ifstream in(m_file);
            for (std::string line; std::getline(in, line);) received.push_back(nlohmann::json::parse(line));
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
        std::string(plugin::link::kMaxActionText, 'x'),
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
    const std::string tooLong(plugin::link::kMaxActionText + 1, 'x');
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

TEST_F(ActionsTest, ANewTaskDropsWhatWasKeptForTheOldPage) {
    ASSERT_EQ(m_actions->Call(Text("update").get(), Text("for the old page").get()), S_OK);
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,paints=2").get()), S_OK);
    ASSERT_EQ(m_actions->Call(Text("update").get(), Text("for the new page").get()), S_OK);
    Start();
    const std::vector<nlohmann::json> got = Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["text"], "for the new page");
}

}  // namespace
