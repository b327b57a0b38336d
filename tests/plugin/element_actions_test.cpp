// The page's actions on their way: checked at the element, kept in order while no renderer reads them,
// carried to the renderer's standard input byte for byte, whatever the texts hold, handed on to the next
// renderer as where the page was, and answered.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/action_answer.h"
#include "common/bounded_json.h"
#include "common/page_action.h"
#include "common/title_history.h"
#include "platform/com/report_lines.h"
#include "platform/kernel/debug_output.h"
#include "plugin/element/title_actions.h"
#include "tests/support/nested_json.h"
#include "tests/support/run_time_host.h"

namespace {

using testing_support::RunTimeTest;

// The answers the element tells its listeners, as they come, while this is alive.
class ToldAnswers {
public:
    explicit ToldAnswers(com::ComPtr<IReportLines> reports) : m_reports(std::move(reports)) {
        EXPECT_EQ(m_reports->AdviseLines(
                      [this](ReportKind kind, const std::string& text) {
                          if (kind != ReportKind::kAnswer) return;
                          const std::optional<frame::ActionAnswer> answer =
                              frame::AnswerFromJson(nlohmann::json::parse(text, nullptr, false));
                          EXPECT_TRUE(answer) << text;
                          std::lock_guard lock(m_mutex);
                          if (answer) m_told.push_back(*answer);
                      },
                      &m_cookie),
                  S_OK);
    }
    ~ToldAnswers() { EXPECT_EQ(m_reports->UnadviseLines(m_cookie), S_OK); }
    ToldAnswers(const ToldAnswers&) = delete;
    ToldAnswers& operator=(const ToldAnswers&) = delete;

    std::vector<frame::ActionAnswer> All() const {
        std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    com::ComPtr<IReportLines> m_reports;
    DWORD m_cookie = 0;
    mutable std::mutex m_mutex;
    std::vector<frame::ActionAnswer> m_told;
};

class ActionsTest : public RunTimeTest {
protected:
    void SetUp() override {
        m_file = std::filesystem::temp_directory_path() / ("element-actions-" + std::to_string(getpid()));
        std::filesystem::remove(m_file);
        // Set before the base SetUp so that whatever starts from there on inherits the variable.
        // The old file is removed first, or its lines would count as received.
        setenv("FAKE_RENDERER_ACTIONS", m_file.c_str(), 1);
        RunTimeTest::SetUp();
        ASSERT_EQ(m_title.As(m_actions), S_OK);
        // The page is set first: a new task drops the actions kept for the old one.
        Prepare(L"fake:stay", {64, 40});
    }
    void TearDown() override {
        // The interface is released before the base class takes down the host it came from.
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

    // Actions asked before this call are kept by the element; the tick after the notification must
    // report 0.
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
    std::vector<nlohmann::json> got = Received(texts.size() + 6);
    ASSERT_EQ(got.size(), texts.size() + 6);
    // Numbered as they were asked, from 1.
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k][frame::kActionIdField], k + 1);
        got[k].erase(frame::kActionIdField);
    }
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
    EXPECT_EQ(
        got[n + 4],
        (nlohmann::json{{"action", "custom"}, {"name", "highlight"}, {"payload", "[1, {\"a\": null}]"}}));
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
         L"Update: the data nests more than 256 arrays and objects deep"},
        {[&](IVqTitleActions& a) { return a.Update(Text(megabyte).get(), FALSE); },
         L"Update: the data nests more than 256"},
        {[&](IVqTitleActions& a) { return a.SetData(Text(deep).get()); },
         L"SetData: the data is not JSON of at most 1 MiB and 256 arrays and objects deep"},
        {[&](IVqTitleActions& a) { return a.Custom(Text("go").get(), Text(deep).get()); },
         L"Custom: the payload nests more than 256 arrays and objects deep"},
        {[&](IVqTitleActions& a) { return a.Custom(Text("go").get(), Text("{").get()); },
         L"Custom: the payload is not JSON"},
        {[&](IVqTitleActions& a) {
             ULONGLONG id = 0;
             return a.Ask(Text("jump 3").get(), &id);
         },
         L"Ask: unknown action: jump (update, play, next, stop, custom, reload, call)"},
        {[&](IVqTitleActions& a) {
             ULONGLONG id = 0;
             return a.Ask(Text("call eval alert(1)").get(), &id);
         },
         L"Ask: call: the name is of a function that would run the text as script"},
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
    // Setting the task drops the first call; the second comes after it and therefore belongs to
    // the new page.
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
    // The first renderer of a page gets only the data to load with, and the id its load is answered by.
    EXPECT_EQ(begins[0], (nlohmann::json{{"action", "begin"},
                                         {"data", "{\"name\":\"first\"}"},
                                         {"playing", false},
                                         {"step", nullptr},
                                         {"calls", nlohmann::json::array()},
                                         {"load", 1}}));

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
    // Replays carry no id: they are never answered. The load was answered: it is not asked again.
    for (const nlohmann::json& call : again["calls"])
        EXPECT_FALSE(call.contains(frame::kActionIdField)) << call;
    EXPECT_FALSE(again.contains("load"));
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
    EXPECT_TRUE(begins[2].contains("load")) << begins[2];
    // The renderer of the old page was asked to dispose of it before it was ended.
    const std::vector<nlohmann::json> all = Received(7);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.back(), (nlohmann::json{{"action", "dispose"}}));
    EXPECT_EQ(all.front()[frame::kActionIdField], 2);
    EXPECT_EQ(begins[2]["playing"], false);
    EXPECT_TRUE(begins[2]["calls"].empty());
}

TEST_F(ActionsTest, WhatThePageSaysOfItsActionsIsCounted) {
    platform::DebugOutputCapture output;
    ASSERT_EQ(m_actions->Call(Text("works").get(), Text("").get()), S_OK);
    ASSERT_EQ(m_actions->Call(Text("fail").get(), Text("").get()), S_OK);
    ASSERT_EQ(m_actions->Next(), S_OK);
    Start();
    LONG done = 0, failed = 0;
    ASSERT_TRUE(testing_support::Eventually([&] {
        m_ticked->WorkTick();
        return SUCCEEDED(m_actions->GetResults(&done, &failed)) && done + failed >= 4;
    }));
    // The load is one of them.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(failed, 1);
    // A failure is the answer's to tell, not a line of the element's.
    EXPECT_TRUE(output.Lines().empty()) << testing::PrintToString(output.Lines());
    EXPECT_EQ(m_actions->SetData(Text("{not json").get()), E_INVALIDARG);
    EXPECT_EQ(m_actions->SetData(Text("").get()), S_OK);
}

// Every action is answered once, by the id the element gave it: by the renderer that had it, or as lost
// when that renderer ends first. Answers reach the listeners as they come, with no tick of the work thread.
TEST_F(ActionsTest, EachActionIsAnsweredOnceByItsIdWhateverTheRendererDoes) {
    com::ComPtr<IReportLines> reports;
    ASSERT_EQ(m_title.As(reports), S_OK);
    const ToldAnswers told(reports);
    const auto ask = [&](const char* line) {
        ULONGLONG id = 0;
        EXPECT_EQ(m_actions->Ask(Text(line).get(), &id), S_OK) << line;
        return id;
    };
    const auto answers = [&](std::size_t count) {
        testing_support::Eventually([&] { return told.All().size() >= count; });
        std::map<std::uint64_t, frame::ActionAnswer> byId;
        for (const frame::ActionAnswer& answer : told.All())
            EXPECT_TRUE(byId.emplace(answer.id, answer).second);
        return byId;
    };

    const ULONGLONG works = ask("call works"), fails = ask("call fail"), refused = ask("call refuse"),
                    silent = ask("custom highlight {\"on\":true}");
    EXPECT_EQ(works, 1u);
    EXPECT_EQ(silent, 4u);
    ULONGLONG none = 7;
    EXPECT_EQ(m_actions->Ask(Text("call 1up").get(), &none), E_INVALIDARG);
    EXPECT_EQ(none, 0u);
    Start();
    // Asked while the renderer runs, and carried out without a tick.
    const ULONGLONG unanswered = ask("call silent");
    auto got = answers(5);
    ASSERT_EQ(got.size(), 5u);
    const struct {
        ULONGLONG id;
        const char* action;
        frame::AnswerStatus status;
        int code;
        const char* message;
    } expected[] = {
        {works, "call", frame::AnswerStatus::Done, 200, ""},
        {fails, "call", frame::AnswerStatus::Failed, 500, "fail was asked to"},
        {refused, "call", frame::AnswerStatus::Refused, 400, "refuse was asked to"},
        {silent, "custom", frame::AnswerStatus::Done, 200, ""},
        {unanswered + 0, "", frame::AnswerStatus::Lost, 0, ""},  // checked below
    };
    for (const auto& e : expected) {
        if (e.id == unanswered) continue;
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(got.contains(e.id));
        EXPECT_EQ(got[e.id].action, e.action);
        EXPECT_EQ(got[e.id].status, e.status);
        EXPECT_EQ(got[e.id].statusCode, e.code);
        EXPECT_EQ(got[e.id].statusMessage, e.message);
    }
    // The load came first of all to the renderer, under the id given when it started.
    const auto load =
        std::find_if(got.begin(), got.end(), [](const auto& each) { return each.second.action == "load"; });
    ASSERT_NE(load, got.end());
    EXPECT_EQ(load->second.status, frame::AnswerStatus::Done);
    EXPECT_FALSE(got.contains(unanswered));

    // The renderer ends before it answers: that action is lost, once; the new renderer's begin answers
    // nothing again.
    const std::vector<pid_t> renderers = Renderers();
    ASSERT_EQ(renderers.size(), 1u);
    ASSERT_EQ(kill(renderers[0], SIGKILL), 0);
    testing_support::Eventually([&] { return m_ticked->WorkTick() == 0; });
    got = answers(6);
    ASSERT_TRUE(got.contains(unanswered));
    EXPECT_EQ(got[unanswered].status, frame::AnswerStatus::Lost);
    EXPECT_EQ(got[unanswered].statusCode, 503);
    const ULONGLONG after = ask("next");
    got = answers(7);
    EXPECT_EQ(got.size(), 7u);
    EXPECT_EQ(got[after].status, frame::AnswerStatus::Done);

    LONG done = 0, failed = 0;
    ASSERT_EQ(m_actions->GetResults(&done, &failed), S_OK);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(failed, 3);
    // What was told is what is kept, from the id asked for on.
    BSTR kept = nullptr;
    ASSERT_EQ(m_actions->GetAnswers(fails, &kept), S_OK);
    const com::UniqueBstr owned(kept);
    const nlohmann::json list = nlohmann::json::parse(platform::ToUtf8(com::BstrView(kept)));
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list.size(), 5u);  // all but the first two
    for (const nlohmann::json& each : list) EXPECT_GT(each["id"].get<std::uint64_t>(), fails);
}

// The renderer is killed every 300 ms for 10 s while actions keep coming: each is answered exactly once
// (done, or lost when its renderer went first), and the page comes back as the last of them left it.
TEST_F(ActionsTest, UnderAKillStormEveryActionIsAnsweredOnceAndTheStateIsExact) {
    com::ComPtr<IReportLines> reports;
    ASSERT_EQ(m_title.As(reports), S_OK);
    const ToldAnswers told(reports);
    // How often each action was answered; the loads, asked again of each new renderer, aside.
    const auto answered = [&] {
        std::map<std::uint64_t, int> times;
        for (const frame::ActionAnswer& answer : told.All())
            if (answer.action != "load") ++times[answer.id];
        return times;
    };
    Start();
    std::atomic<bool> ticking{true}, killing{true};
    std::thread ticks([&] {
        while (ticking) {
            m_ticked->WorkTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread killer([&] {
        while (killing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (const pid_t renderer : Renderers()) kill(renderer, SIGKILL);
        }
    });
    std::vector<ULONGLONG> asked;
    std::string lastData;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        ULONGLONG id = 0;
        const std::string line = n % 3 == 0   ? "update {\"n\":" + std::to_string(n) + "}"
                                 : n % 3 == 1 ? std::string("play")
                                              : std::string("custom flash {}");
        if (n % 3 == 0) lastData = line.substr(7);
        ASSERT_EQ(m_actions->Ask(Text(line).get(), &id), S_OK) << line;
        asked.push_back(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    killing = false;
    killer.join();
    // The storm over, the renderer that comes last answers what still waits.
    EXPECT_TRUE(testing_support::Eventually([&] { return answered().size() >= asked.size(); },
                                            std::chrono::seconds(60)));
    std::map<std::uint64_t, int> times = answered();
    EXPECT_EQ(times.size(), asked.size());
    for (const ULONGLONG id : asked) EXPECT_EQ(times[id], 1) << "action " << id;
    ticking = false;
    ticks.join();
    // The last renderer was brought to where the page was and given every action after that: the page is
    // as the last actions left it.
    frame::TitleHistory shown;
    std::ifstream in(m_file);
    for (std::string line; std::getline(in, line) && !in.eof();) {
        const nlohmann::json message = nlohmann::json::parse(line);
        if (message["action"] == "begin")
            shown = frame::TitleHistory::FromBegin(message);
        else
            shown.Record(message);
    }
    EXPECT_EQ(shown.Data(), lastData);
    EXPECT_TRUE(shown.Playing());
}

// A host that remakes the element gives it where the page was: the first renderer begins there, and no
// answer comes for what was asked of the element before.
TEST_F(ActionsTest, AHistoryGivenBeforeTheStartIsWhereTheFirstRendererBegins) {
    frame::TitleHistory history;
    history.Record(frame::ActionMessage(frame::PageAction{
        .verb = frame::Verb::Update, .name = {}, .text = "{\"name\":\"kept\"}", .step = {}}));
    history.Record({{"action", "play"}, {"delta", 1}, {"goto", nullptr}});
    ASSERT_EQ(m_actions->SetHistory(Text(history.Begin().dump()).get()), S_OK);
    EXPECT_EQ(m_actions->SetHistory(Text("[1]").get()), E_INVALIDARG);
    EXPECT_EQ(m_actions->SetHistory(Text("{").get()), E_INVALIDARG);
    Start();
    std::vector<nlohmann::json> begins;
    ASSERT_TRUE(testing_support::Eventually([&] {
        Received(0, &begins);
        return !begins.empty();
    }));
    EXPECT_EQ(begins[0]["data"], "{\"name\":\"kept\"}");
    EXPECT_EQ(begins[0]["playing"], true);
    EXPECT_EQ(begins[0]["step"], 0);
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
