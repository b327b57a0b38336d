// The element's actions carried out on a plain page through the fake engine: the scripts they become, when
// they run, and the answers they get, as the element reads them from the renderer's socket.

#include "renderer/shell/action_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/debug_output.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/engine/fake/fake_runtime.h"
#include "renderer/shell/console_answers.h"
#include "renderer/shell/plain_page.h"
#include "renderer/shell/report_line.h"
#include "tests/renderer/answer_socket.h"
#include "tests/renderer/page_jobs.h"

namespace {

using frame::AnswerStatus;
using renderer::Action;
using testing_support::AnswerLineOf;
using testing_support::AnswerSocket;
using testing_support::JobOf;
using testing_support::JobText;

// Builds an action field by field, without going through the message parser that FromMessage uses.
// An id left at 0 means that nobody waits for an answer: such an action runs like the others, but
// its outcome never comes back as an answer, so tests that look at answers must pass an id of
// their own.
Action Make(frame::Verb verb, std::string text = {}, std::string name = {}, std::uint64_t id = 0) {
    Action action;
    action.page.verb = verb;
    action.page.text = std::move(text);
    action.page.name = std::move(name);
    action.id = id;
    return action;
}

// An action as the element sends it.
Action FromMessage(const nlohmann::json& message) {
    // Takes the same way as a message from the socket: the JSON is turned into text and parsed
    // again. std::get throws std::bad_variant_access if the parser gives anything other than an
    // Action, so a badly written message fails its test here and does not go on as an empty
    // action.
    return std::get<Action>(renderer::ParseAction(message.dump()));
}

// One runner on a plain page, with the console that hears the page's answers. The runner and the
// console hold the same AwaitedAnswers: the runner's scripts carry secrets that are awaited there,
// and the console looks up there what a page tells. Given two separate objects, no answer would
// ever be recognised.
class ActionRunnerTest : public ::testing::Test {
protected:
    // Stands for one whole document. The start alone leaves actions waiting; it is the end that
    // lets them run. Calling it again stands for a new document in the same browser, which is how
    // the tests imitate a finished reload or a page process that came back.
    void Load() {
        m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
        m_runner.OnLoadEnd(m_browser, m_browser->GetMainFrame());
    }
    // The scripts of all documents so far, in the order they ran: a new load does not empty the
    // list, so an index counts from the first document, and replayed scripts take up places too. A
    // reference to one of its elements is good only until another script is added.
    const std::vector<engine::fake::ScriptCall>& Scripts() { return m_browser->MainFrame().Scripts(); }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const auto& call : Scripts()) paths.push_back(JobText(call.code, "path"));
        return paths;
    }
    // The page answers the job of script `k` with `body`, as its script tells it on the console.
    bool Tell(std::size_t k, const std::string& body) {
        // True when the console took the message as an awaited answer, false when it is just a
        // line of the page's own. The secret is read back from script k itself, so the same k told
        // twice sends the same secret twice. An index with no script throws, through at().
        return m_console.OnConsoleMessage(m_browser, engine::ConsoleLevel::Info,
                                          AnswerLineOf(Scripts().at(k).code, body));
    }
    // All answers since the socket was made, not just those since the last call, so a test that
    // expects one more answer has to compare with the whole list or pick by id.
    std::vector<frame::ActionAnswer> Answers() { return m_socket.Stream().Answers(); }

    AnswerSocket m_socket;
    std::shared_ptr<engine::fake::FakeBrowser> m_browser = std::make_shared<engine::fake::FakeBrowser>();
    // Must be declared before m_console and m_runner: members are built in the order they are
    // declared, and both of those are given this pointer when they are built.
    std::shared_ptr<renderer::AwaitedAnswers> m_answers = std::make_shared<renderer::AwaitedAnswers>();
    renderer::ConsoleAnswers m_console{m_answers};
    // With false as its last argument the runner needs a loaded page and nothing more. With true,
    // as in the ActionRunnerHistory tests, it also holds everything back until a begin message has
    // come or the stream has ended.
    renderer::ActionRunner m_runner{std::make_unique<renderer::PlainPage>(m_answers), m_answers, false};
};

TEST_F(ActionRunnerTest, HostileTextsReachThePageOnlyAsBase64) {
    std::string allBytes;
    // Covers the ASCII characters from 1 to 127, control characters, quotes and backslash among
    // them. Zero is left out.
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
    // The script without its texts and its secret: the same whatever the texts.
    const auto skeleton = [](std::string script) {
        // The secret has to go as well as the text: it is new for each script, so with it left in
        // no two skeletons would be equal, even for the same text.
        for (const auto& [field, value] : JobOf(script))
            if (field == "text" || field == "secret") script.replace(script.rfind(value), value.size(), "");
        return script;
    };
    Load();
    // An update with an empty text gives the pattern that the other updates are held against. If a
    // text could change anything outside its own field, such as by closing a quote, the rest of
    // the script would differ from this one.
    m_runner.Receive(Make(frame::Verb::Update, ""));
    const std::string emptySkeleton = skeleton(Scripts().back().code);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        for (const Action& action :
             {Make(frame::Verb::Update, text), Make(frame::Verb::Call, text, "titles.lower.show")}) {
            // The page is loaded and nothing is waiting, so the script is there as soon as Receive
            // returns and back() is the one for this action.
            m_runner.Receive(action);
            const std::string& script = Scripts().back().code;
            // Byte for byte back from the script, and the script is the same template whatever the text.
            EXPECT_TRUE(JobText(script, "text") == text);
            // A call's script is left out of this comparison because it holds its own path,
            // titles.lower.show, and so cannot match the skeleton of an update. Its text is still
            // checked above.
            if (action.page.verb == frame::Verb::Update) {
                EXPECT_EQ(skeleton(script), emptySkeleton);
            }
        }
    }
}

// What a play becomes depends on the plays before it: the first runs the page's play, a later one
// runs next. So update, play, play, next, stop and a call come out as update, play, next, next,
// stop and the call's own path.
TEST_F(ActionRunnerTest, EachActionCallsItsFunction) {
    Load();
    m_runner.Receive(Make(frame::Verb::Update, "u"));
    m_runner.Receive(Make(frame::Verb::Play));
    m_runner.Receive(Make(frame::Verb::Play));
    m_runner.Receive(Make(frame::Verb::Next));
    m_runner.Receive(Make(frame::Verb::Stop));
    m_runner.Receive(Make(frame::Verb::Call, "c", "titles.lower.show"));
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"update", "play", "next", "next", "stop", "titles.lower.show"}));
    // Functions of no text get no argument.
    EXPECT_EQ(JobOf(Scripts()[1].code)["text"], "null");
    EXPECT_EQ(JobText(Scripts()[5].code, "text"), "c");
    // Every script its own secret, and the key the console's budget lets their answers past with.
    std::set<std::string> secrets;
    for (const auto& call : Scripts()) {
        secrets.insert(JobOf(call.code)["secret"]);
        EXPECT_EQ(JobOf(call.code)["key"], m_console.ConsolePassKey());
    }
    // A set drops duplicates, so equal sizes prove that no two scripts share a secret. The key is
    // the opposite: it is the same in each script of this console.
    EXPECT_EQ(secrets.size(), Scripts().size());
    EXPECT_EQ(secrets.begin()->size(), renderer::kSecretDigits);
    EXPECT_EQ(m_console.ConsolePassKey().size(), renderer::kSecretDigits);
}

// Covers both times at which an action can come too early: before any load has begun, and between
// a load's start and its end. The two groups share one waiting line, so the load's start must
// neither let the first group out nor throw it away.
TEST_F(ActionRunnerTest, ActionsWaitForTheLoadAndComeOutInOrder) {
    m_runner.Receive(Make(frame::Verb::Update, "first"));
    m_runner.Receive(Make(frame::Verb::Play));
    m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
    m_runner.Receive(Make(frame::Verb::Update, "second"));
    EXPECT_TRUE(Scripts().empty());
    m_runner.OnLoadEnd(m_browser, m_browser->GetMainFrame());
    EXPECT_EQ(Paths(), (std::vector<std::string>{"update", "play", "update"}));
    EXPECT_EQ(JobText(Scripts()[0].code, "text"), "first");
    EXPECT_EQ(JobText(Scripts()[2].code, "text"), "second");
}

TEST_F(ActionRunnerTest, ANewDocumentPlaysFromTheStartAgain) {
    Load();
    m_runner.Receive(Make(frame::Verb::Play));
    m_runner.Receive(Make(frame::Verb::Play));
    // Both scripts are answered before the reload is asked for, so the document owes nothing and
    // the reload goes through at once. An answer still owed would hold it back, as the next test
    // shows.
    Tell(0, R"({"status":"done"})");
    Tell(1, R"({"status":"done"})");
    // The reload action itself, and a load the runner did not ask for (a lost page process loaded again).
    m_runner.Receive(Make(frame::Verb::Reload));
    EXPECT_EQ(m_browser->Reloads(), 1);
    m_runner.Receive(Make(frame::Verb::Play));
    EXPECT_EQ(Scripts().size(), 2u);  // waits for the reloaded page
    Load();
    m_runner.Receive(Make(frame::Verb::Play));
    Load();
    // Document by document: the first runs play, next. The second replays those two, then runs the
    // play that waited as a next, and one more play as another next. That makes four steps, so the
    // third replays play, next, next, next and then runs this last play as a next: 2 + 4 + 5 = 11
    // scripts.
    m_runner.Receive(Make(frame::Verb::Play));
    // Each new document is first brought back to the plays before it: a play, then nexts.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"play", "next", "play", "next", "next", "next", "play",
                                                 "next", "next", "next", "next"}));
}

// The answers a document owes would be lost with it: a reload waits for them, but not for ever.
TEST_F(ActionRunnerTest, AReloadWaitsAWhileForTheAnswersTheDocumentOwes) {
    // Timers are kept by the fake engine and not by the fixture, so any left over from an earlier
    // test would be counted among the waits below. The reset at the end keeps this test's own
    // timers from the tests after it.
    engine::fake::Reset();
    Load();
    m_runner.Receive(Make(frame::Verb::Update, "u", {}, 1));
    m_runner.Receive(Make(frame::Verb::Reload, {}, {}, 2));
    // Comes behind a reload that has not gone yet, so it must wait for the new document although
    // the old one is still loaded. Running it now would put it ahead of an action sent earlier.
    m_runner.Receive(Make(frame::Verb::Next, {}, {}, 3));
    EXPECT_EQ(m_browser->Reloads(), 0);
    EXPECT_EQ(Scripts().size(), 1u);
    Tell(0, R"({"status":"done"})");
    EXPECT_EQ(m_browser->Reloads(), 1);
    Load();
    // The first update ran in the old document, the second is the same one replayed in the new
    // document, and the next is the action that waited behind the reload.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"update", "update", "next"}));

    // A page that does not answer: the reload goes ahead once the wait is over.
    m_runner.Receive(Make(frame::Verb::Update, "v", {}, 4));
    // The document now owes two answers, to the next with id 3 and to the update with id 4, and
    // neither will be told. Nothing but the timer can let this reload go.
    m_runner.Receive(Make(frame::Verb::Reload, {}, {}, 5));
    EXPECT_EQ(m_browser->Reloads(), 1);
    // The reloads' waits (each call's own time limit has a timer too).
    std::vector<std::function<void()>> waits;
    // Picked by their delay, since each call's own time limit sits in the same list. One wait
    // belongs to reload 2, which went early because its answer came, and one to reload 5. The
    // first timer was not taken back when its reload went, so it can still fire and has to find
    // out for itself that it is stale.
    for (auto& task : engine::fake::Engine().delayedTasks)
        if (task.delayMs == renderer::kReloadWaitMs) waits.push_back(std::move(task.task));
    ASSERT_EQ(waits.size(), 2u);
    // The first wait's timer, long over, lets no later reload go.
    waits.front()();
    EXPECT_EQ(m_browser->Reloads(), 1);
    waits.back()();
    EXPECT_EQ(m_browser->Reloads(), 2);
    Load();
    std::vector<std::string> answers;
    for (const frame::ActionAnswer& answer : Answers())
        answers.push_back(std::to_string(answer.id) + " " +
                          std::string(frame::AnswerStatusName(answer.status)));
    // Reload 5 is answered ahead of the two actions it cut off. Ids 3 and 4 were still owed by the
    // document that went, so they fail, in the order they were sent.
    EXPECT_EQ(answers, (std::vector<std::string>{"1 done", "2 done", "5 done", "3 failed", "4 failed"}));
    engine::fake::Reset();
}

// A page's own scripts run before ours and may take the console away: a call it never answers is failed
// when its time is over, and one it answered is not answered again.
TEST_F(ActionRunnerTest, ACallThePageNeverAnswersFailsWhenItsTimeIsOver) {
    engine::fake::Reset();
    Load();
    m_runner.Receive(Make(frame::Verb::Call, "x", "answered", 1));
    m_runner.Receive(Make(frame::Verb::Call, "x", "swallowed", 2));
    Tell(0, R"({"status":"done"})");
    auto& tasks = engine::fake::Engine().delayedTasks;
    // One timer for each call, and the first is still in the list although its call has been
    // answered: an answer does not take the timer away. Running both below therefore shows that a
    // timer for an answered call does nothing.
    ASSERT_EQ(tasks.size(), 2u);
    for (auto& task : tasks) {
        EXPECT_EQ(task.delayMs, renderer::kUnansweredCallMs);
        task.task();
    }
    const auto answers = Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], frame::MakeAnswer(1, "call", AnswerStatus::Done));
    EXPECT_EQ(answers[1],
              frame::MakeAnswer(2, "call", AnswerStatus::Failed, "the page did not answer within 12 s"));
    engine::fake::Reset();
}

TEST_F(ActionRunnerTest, ALostPageProcessHoldsActionsUntilThePageIsBack) {
    Load();
    m_runner.Receive(Make(frame::Verb::Play));
    m_runner.PageLost();
    m_runner.Receive(Make(frame::Verb::Update, "held"));
    m_runner.Receive(Make(frame::Verb::Play));
    EXPECT_EQ(Scripts().size(), 1u);
    Load();
    // The first play ran before the process was lost and is replayed in the new document. The held
    // update follows, and the held play becomes next because the play before the loss still
    // counts.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"play", "play", "update", "next"}));
}

// What the page tells of each action, and what the element is answered: once, under the action's id.
TEST_F(ActionRunnerTest, EachActionIsAnsweredOnceWithWhatThePageTold) {
    Load();
    // A code that is not given is filled in from the status: 200 for done, 500 for failed. 1000
    // counts as not given, so that done gets 200. A status that is not known, such as lost, and a
    // body that cannot be parsed are both failures with 500.
    const struct {
        const char* told;  // the mark's object
        AnswerStatus status;
        int code;
        const char* message;
        const char* result;
    } cases[] = {
        {R"({"status":"done"})", AnswerStatus::Done, 200, "", ""},
        {R"({"status":"done","statusCode":204,"statusMessage":"fine","result":{"a":[1]}})",
         AnswerStatus::Done, 204, "fine", R"({"a":[1]})"},
        {R"({"status":"failed","statusMessage":"update is not a function"})", AnswerStatus::Failed, 500,
         "update is not a function", ""},
        // A done that gives a code of no success is no success, and a failure never keeps a 2xx code.
        {R"({"status":"done","statusCode":404,"statusMessage":"no such thing"})", AnswerStatus::Failed, 404,
         "no such thing", ""},
        {R"({"status":"failed","statusCode":200})", AnswerStatus::Failed, 500, "", ""},
        {R"({"status":"done","statusCode":1000})", AnswerStatus::Done, 200, "", ""},
        {R"({"status":"done","resultLeftOut":true})", AnswerStatus::Done, 200,
         "its result was longer than 64 KiB and is left out", ""},
        {"not json", AnswerStatus::Failed, 500, "its answer was not readable", ""},
        {R"({"status":"lost"})", AnswerStatus::Failed, 500, "", ""},
    };
    // Raised before each use, so the first case has id 101. The ids must differ, for the answers
    // are looked up by id, and must not be 0, which would get no answer at all.
    std::uint64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        m_runner.Receive(Make(frame::Verb::Call, "x", "titles.lower.show", ++id));
        const std::size_t script = Scripts().size() - 1;
        EXPECT_TRUE(Tell(script, c.told));
        // Its secret is used up: the same line again is only a line on the page's console.
        EXPECT_FALSE(Tell(script, R"({"status":"done"})"));
        const std::vector<frame::ActionAnswer> answers = m_socket.Stream().To(id);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].action, "call");
        EXPECT_EQ(answers[0].status, c.status);
        EXPECT_EQ(answers[0].statusCode, c.code);
        EXPECT_EQ(answers[0].statusMessage, c.message);
        EXPECT_EQ(answers[0].result, c.result);
    }
    // Counted over the whole stream: the second telling in each case added no answer, neither
    // under its own id nor under another.
    EXPECT_EQ(Answers().size(), std::size(cases));
}

TEST_F(ActionRunnerTest, MarksWithoutAKnownSecretAreThePagesOwnMessages) {
    Load();
    // Leaves one secret truly awaited, so that the near misses below are refused for what they are
    // and not because there is nothing to match.
    m_runner.Receive(Make(frame::Verb::Update, "u", {}, 7));
    const std::string secret = JobOf(Scripts().back().code)["secret"];
    const std::string forged[] = {
        "vitrel:action-done:update",
        "vitrel:action-failed:update:no",
        "vitrel:disposed",
        std::string(renderer::kAnswerMark) + "00:{\"status\":\"done\"}",
        std::string(renderer::kAnswerMark) + std::string(renderer::kSecretDigits, '0') +
            ":{\"status\":\"done\"}",
        // Near the secret: other case, one digit short, no colon after it.
        std::string(renderer::kAnswerMark) + "X" + secret.substr(1) + ":{\"status\":\"done\"}",
        std::string(renderer::kAnswerMark) + secret.substr(1) + ":{\"status\":\"done\"}",
        std::string(renderer::kAnswerMark) + secret + "{\"status\":\"done\"}",
        std::string("  ") + std::string(renderer::kAnswerMark) + secret + ":{\"status\":\"done\"}",
    };
    // The mark has to open the message, be followed by the whole secret and then by a colon. A
    // leading space, a wrong first character or a missing digit makes it an ordinary console line.
    for (const std::string& message : forged)
        EXPECT_FALSE(m_console.OnConsoleMessage(m_browser, engine::ConsoleLevel::Error, message)) << message;
    EXPECT_TRUE(Answers().empty());
    // The real answer is still taken after all the forged ones: a failed match does not use up the
    // secret. Otherwise a page's own messages could make the element lose an answer.
    EXPECT_TRUE(Tell(Scripts().size() - 1, R"({"status":"done"})"));
    EXPECT_EQ(Answers().size(), 1u);
}

TEST_F(ActionRunnerTest, WhatTheLastDocumentOwedIsFailedWhenItGoes) {
    Load();
    m_runner.Receive(Make(frame::Verb::Update, "u", {}, 1));
    m_runner.Receive(Make(frame::Verb::Play, {}, {}, 2));
    Tell(0, R"({"status":"done"})");
    // A copy, not a reference: the loads below add scripts to the list, which may move its
    // elements and leave a reference hanging.
    const std::string lateScript = Scripts()[1].code;
    m_runner.PageLost();
    // The page is gone, so the stop waits and runs in the document loaded next. That document is
    // then replaced by a plain load start with no loss before it, which gives the two different
    // messages checked below.
    m_runner.Receive(Make(frame::Verb::Stop, {}, {}, 3));
    Load();
    m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
    // The lost document's late answer is no answer any more.
    EXPECT_FALSE(m_console.OnConsoleMessage(m_browser, engine::ConsoleLevel::Info,
                                            AnswerLineOf(lateScript, R"({"status":"done"})")));
    const auto answers = Answers();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], frame::MakeAnswer(1, "update", AnswerStatus::Done));
    EXPECT_EQ(answers[1], frame::MakeAnswer(2, "play", AnswerStatus::Failed,
                                            "the page's process ended before it answered"));
    EXPECT_EQ(answers[2], frame::MakeAnswer(3, "stop", AnswerStatus::Failed,
                                            "the page was loaded again before it answered"));
}

TEST_F(ActionRunnerTest, AFullWaitingLineRefusesLaterActions) {
    // No document is loaded, so each action joins the waiting line. Ids are k + 1 because 0 would
    // not be answered; the line is full when k reaches kMaxWaitingActions, so the first refused id
    // is kMaxWaitingActions + 1.
    for (std::size_t k = 0; k < renderer::kMaxWaitingActions + 10; ++k)
        m_runner.Receive(Make(frame::Verb::Update, std::to_string(k), {}, k + 1));
    // The earliest actions keep their places and the late ones are turned away, and those are
    // answered at once, before any page has loaded. After the load the last script therefore holds
    // the text of k = kMaxWaitingActions - 1.
    EXPECT_EQ(m_runner.Waiting(), renderer::kMaxWaitingActions);
    const auto refused = Answers();
    ASSERT_EQ(refused.size(), 10u);
    EXPECT_EQ(refused[0].id, renderer::kMaxWaitingActions + 1);
    EXPECT_EQ(refused[0].status, AnswerStatus::Refused);
    Load();
    ASSERT_EQ(Scripts().size(), renderer::kMaxWaitingActions);
    EXPECT_EQ(JobText(Scripts().back().code, "text"), std::to_string(renderer::kMaxWaitingActions - 1));
}

TEST_F(ActionRunnerTest, ActionsWithoutAnIdAreNotAnsweredButTheirFailuresAreSaid) {
    platform::DebugOutputCapture output;
    Load();
    m_runner.Receive(Make(frame::Verb::Update, "u"));
    m_runner.Receive(Make(frame::Verb::Play));
    Tell(0, R"({"status":"done"})");
    Tell(1, R"({"status":"failed","statusMessage":"play is not a function"})");
    // A load starts on each round and never ends, so the line fills up and ten actions find it
    // full. The repeated starts also show that a new load does not bring the warning again: ten
    // refusals make one line.
    for (std::size_t k = 0; k < renderer::kMaxWaitingActions + 10; ++k) {
        m_runner.OnLoadStart(m_browser, m_browser->GetMainFrame());
        m_runner.Receive(Make(frame::Verb::Next));
    }
    const testing_support::AnswerStream& stream = m_socket.Stream();
    EXPECT_TRUE(stream.Answers().empty());
    // The failure, and the full waiting line said once, both to the element alone.
    ASSERT_EQ(stream.Lines().size(), 2u);
    EXPECT_EQ(stream.Lines()[0], "Vitrel: action play failed: status 500 (play is not a function)");
    EXPECT_TRUE(stream.Lines()[1].starts_with("Vitrel: 1024 actions already wait")) << stream.Lines()[1];
    // The element got both lines over the socket, so they must not turn up in this process's debug
    // output as well.
    EXPECT_TRUE(output.Lines().empty());
}

TEST_F(ActionRunnerTest, CustomActionsOnAPlainPageAreRefused) {
    Load();
    Action custom = Make(frame::Verb::Custom, "{}", "wipe", 5);
    m_runner.Receive(custom);
    EXPECT_TRUE(Scripts().empty());
    EXPECT_EQ(Answers(), std::vector<frame::ActionAnswer>{
                             frame::MakeAnswer(5, "custom", AnswerStatus::Refused,
                                               "the page is not a graphic: it has no custom actions")});
    // Nor is it brought back to a document loaded again.
    Load();
    EXPECT_TRUE(Scripts().empty());
}

TEST(ActionRunnerHistory, EachLoadedDocumentIsBroughtBackToWhereThePageWasBeforeAnythingElse) {
    const auto browser = std::make_shared<engine::fake::FakeBrowser>();
    const auto answers = std::make_shared<renderer::AwaitedAnswers>();
    renderer::ActionRunner runner(std::make_unique<renderer::PlainPage>(answers), answers, true);
    const auto load = [&] {
        runner.OnLoadStart(browser, browser->GetMainFrame());
        runner.OnLoadEnd(browser, browser->GetMainFrame());
    };
    // Writes each script as path(text), so that a whole history can be compared at once. A job
    // whose text is null, as for play, gives empty brackets.
    const auto paths = [&] {
        std::vector<std::string> got;
        for (const auto& call : browser->MainFrame().Scripts()) {
            const bool noText = JobOf(call.code)["text"] == "null";
            got.push_back(JobText(call.code, "path") + "(" + (noText ? "" : JobText(call.code, "text")) +
                          ")");
        }
        return got;
    };
    // Nothing runs before the element's begin, even on a loaded page.
    load();
    // Is held although the page is loaded, because this runner also waits for begin. It must come
    // after what begin restores, or it would act on a page that is not yet where it should be.
    runner.Receive(FromMessage({{"action", "call"}, {"name", "early"}, {"text", "1"}, {"id", 1}}));
    EXPECT_TRUE(browser->MainFrame().Scripts().empty());
    // Begin tells where the page was: its data becomes an update and its calls are run after that,
    // before anything that waits. In the nested braces the outermost pair after "calls" is the
    // list and the next one is its single call.
    runner.Receive(FromMessage({{"action", "begin"},
                                {"data", "kept text"},
                                {"playing", true},
                                {"step", 0},
                                {"calls", {{{"action", "play"}, {"delta", 1}}}}}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"update(kept text)", "play()", "early(1)"}));

    // A reload (or a lost page process) brings the new document back, then what waits comes.
    renderer::ConsoleAnswers console(answers);
    // All three scripts are answered, and the newer update after them, so that the reload further
    // down has no owed answers to wait for.
    for (const auto& call : browser->MainFrame().Scripts())
        console.OnConsoleMessage(browser, engine::ConsoleLevel::Info,
                                 AnswerLineOf(call.code, R"({"status":"done"})"));
    runner.Receive(FromMessage({{"action", "update"}, {"text", "newer"}, {"id", 2}}));
    console.OnConsoleMessage(
        browser, engine::ConsoleLevel::Info,
        AnswerLineOf(browser->MainFrame().Scripts().back().code, R"({"status":"done"})"));
    runner.Receive(FromMessage({{"action", "reload"}, {"id", 3}}));
    runner.Receive(FromMessage({{"action", "call"}, {"name", "late"}, {"text", "2"}, {"id", 4}}));
    load();
    // Four scripts belong to the first document: update, play, early and the newer update. The
    // comparison skips them. The newer update has replaced the older data and the calls before it,
    // so neither play() nor early(1) is brought back.
    const std::vector<std::string> all = paths();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              (std::vector<std::string>{"update(newer)", "late(2)"}));
}

TEST(ActionRunnerHistory, AStreamThatEndsWithoutBeginLetsThePageGoOn) {
    const auto browser = std::make_shared<engine::fake::FakeBrowser>();
    const auto answers = std::make_shared<renderer::AwaitedAnswers>();
    renderer::ActionRunner runner(std::make_unique<renderer::PlainPage>(answers), answers, true);
    runner.OnLoadStart(browser, browser->GetMainFrame());
    runner.OnLoadEnd(browser, browser->GetMainFrame());
    runner.Receive(FromMessage({{"action", "next"}}));
    EXPECT_TRUE(browser->MainFrame().Scripts().empty());
    // The end of the stream takes the place of a begin that can no longer come. The page is
    // already loaded, so the waiting next runs at once, and a single script shows that nothing was
    // replayed ahead of it.
    runner.StreamEnded();
    EXPECT_EQ(browser->MainFrame().Scripts().size(), 1u);
}

// The load the element asks for in begin: answered by the first document that loads after it, once;
// nothing that brings a document back is answered, a reload is done once it has started.
TEST(ActionRunnerLoad, TheFirstLoadAfterBeginIsAnsweredOnceAndReplaysNever) {
    const struct {
        const char* what;
        bool loadedBeforeBegin;
        const char* loadError;  // null: the load succeeds
        AnswerStatus status;
    } cases[] = {
        {"begin, then the load", false, nullptr, AnswerStatus::Done},
        {"the load, then begin", true, nullptr, AnswerStatus::Done},
        {"a failed main load", false, "net::ERR_FILE_NOT_FOUND", AnswerStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerSocket socket;
        const auto browser = std::make_shared<engine::fake::FakeBrowser>("file:///page.html");
        const auto answers = std::make_shared<renderer::AwaitedAnswers>();
        renderer::ConsoleAnswers console(answers);
        renderer::ActionRunner runner(std::make_unique<renderer::PlainPage>(answers), answers, true);
        // A failed load still reports its end after the error, so the end alone does not mean
        // success: the runner has to remember the error for the answer it gives to the load.
        const auto load = [&](const char* error) {
            runner.OnLoadStart(browser, browser->GetMainFrame());
            if (error) runner.OnLoadError(browser, browser->GetMainFrame(), -6, error, "file:///page.html");
            runner.OnLoadEnd(browser, browser->GetMainFrame());
        };
        // The number under "load" is the id that the page's first load is answered with; the data
        // and the call to f are replays and have no id to be answered under.
        const Action begin = FromMessage({{"action", "begin"},
                                          {"data", "kept"},
                                          {"calls", {{{"action", "call"}, {"name", "f"}, {"text", ""}}}},
                                          {"load", 9}});
        // Every script so far fails, replays too: only lines for them, never answers.
        std::size_t told = 0;
        // Goes on from where it stopped the last time, since told is kept outside: a script's
        // secret works once, so each script is failed once.
        const auto failAll = [&] {
            const auto& scripts = browser->MainFrame().Scripts();
            for (; told < scripts.size(); ++told)
                console.OnConsoleMessage(
                    browser, engine::ConsoleLevel::Info,
                    AnswerLineOf(scripts[told].code, R"({"status":"failed","statusMessage":"no"})"));
        };
        // Begin may come on either side of the load, and both orders must end in the same three
        // answers.
        if (c.loadedBeforeBegin) load(c.loadError);
        runner.Receive(begin);
        if (!c.loadedBeforeBegin) load(c.loadError);
        failAll();
        runner.Receive(FromMessage({{"action", "reload"}, {"id", 10}}));
        load(nullptr);
        runner.Receive(FromMessage({{"action", "next"}, {"id", 11}}));
        failAll();
        // Brings a third document without any action asking for it. Its load must not be answered:
        // id 9 was used up by the first document and id 10 by the reload.
        runner.PageLost();
        load(nullptr);
        failAll();
        const testing_support::AnswerStream& stream = socket.Stream();
        std::vector<std::uint64_t> ids;
        for (const auto& answer : stream.Answers()) ids.push_back(answer.id);
        EXPECT_EQ(ids, (std::vector<std::uint64_t>{9, 10, 11}));
        ASSERT_FALSE(stream.Answers().empty());
        EXPECT_EQ(stream.Answers()[0].action, "load");
        EXPECT_EQ(stream.Answers()[0].status, c.status);
        if (c.loadError) {
            EXPECT_EQ(stream.Answers()[0].statusMessage,
                      "cannot load file:///page.html: net::ERR_FILE_NOT_FOUND (-6)");
        }
        EXPECT_EQ(stream.Answers()[1], frame::MakeAnswer(10, "reload", AnswerStatus::Done));
        // Failed in the document it was sent to, this next is answered and makes no line. Its
        // replay in the third document has nobody to answer and makes a line instead. So the lines
        // come to 2 for the first document, 2 for the second and 3 for the third.
        EXPECT_EQ(stream.Answers()[2], frame::MakeAnswer(11, "next", AnswerStatus::Failed, "no"));
        // Three documents brought back to the data and f(), the last to the next as well.
        EXPECT_EQ(stream.Lines().size(), 7u);
    }
}

TEST(ActionRunnerRefusal, APageThatCannotBeShownRefusesEverythingButDispose) {
    AnswerSocket socket;
    const auto answers = std::make_shared<renderer::AwaitedAnswers>();
    // There is no page behind this runner, so the actions below have to be settled without one.
    renderer::ActionRunner runner(nullptr, answers, false);
    runner.Receive(FromMessage({{"action", "update"}, {"text", "{}"}, {"id", 1}}));
    // Also settles what was already waiting: the update came before this call and is refused with
    // the same reason as those that come after it. The begin is refused under its load's id, and a
    // dispose is still confirmed, so that the element does not wait for it.
    runner.RefuseAll("cannot show the graphic: it is not made for real-time rendering");
    runner.Receive(FromMessage({{"action", "begin"}, {"load", 2}}));
    runner.Receive(FromMessage({{"action", "play"}, {"id", 3}}));
    runner.Receive(FromMessage({{"action", "dispose"}}));
    const testing_support::AnswerStream& stream = socket.Stream();
    const std::string why = "cannot show the graphic: it is not made for real-time rendering";
    EXPECT_EQ(stream.Answers(), (std::vector<frame::ActionAnswer>{
                                    frame::MakeAnswer(1, "update", AnswerStatus::Refused, why),
                                    frame::MakeAnswer(2, "load", AnswerStatus::Refused, why),
                                    frame::MakeAnswer(3, "play", AnswerStatus::Refused, why),
                                }));
    EXPECT_EQ(stream.Disposed(), 1);
}

TEST(AwaitedAnswers, KeepsABoundedNumberOfSecretsAndGivesUpOnTheOldest) {
    AnswerSocket socket;
    renderer::AwaitedAnswers answers;
    const std::string first = answers.Await(1, "update");
    std::vector<std::string> secrets;
    // Starts at 2 because the first secret has id 1: together they fill the store exactly to
    // kMaxAwaited, and nothing may be given up yet.
    for (std::uint64_t id = 2; id <= renderer::AwaitedAnswers::kMaxAwaited; ++id)
        secrets.push_back(answers.Await(id, "next"));
    EXPECT_TRUE(socket.Stream().Answers().empty());
    // One more: the oldest is given up, and its mark is no answer any more.
    const std::string last = answers.Await(renderer::AwaitedAnswers::kMaxAwaited + 1, "stop");
    EXPECT_EQ(answers.Size(), renderer::AwaitedAnswers::kMaxAwaited);
    const auto mark = [](const std::string& secret) {
        return std::string(renderer::kAnswerMark) + secret + R"(:{"status":"done"})";
    };
    EXPECT_FALSE(answers.Take(mark(first)));
    EXPECT_TRUE(answers.Take(mark(last)));
    const auto given = socket.Stream().Answers();
    // One answer is the failure given to the oldest when it had to make room, the other is the
    // last one's own. Those in between are still awaited and have said nothing.
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0].id, 1u);
    EXPECT_EQ(given[0].status, AnswerStatus::Failed);
    EXPECT_EQ(given[1],
              frame::MakeAnswer(renderer::AwaitedAnswers::kMaxAwaited + 1, "stop", AnswerStatus::Done));
}

TEST(AwaitedAnswers, WhatAGoneDocumentOwedIsFailedAndADisposalIsAlwaysDisposed) {
    AnswerSocket socket;
    renderer::AwaitedAnswers answers;
    const auto mark = [](const std::string& secret, const std::string& body) {
        return std::string(renderer::kAnswerMark) + secret + ':' + body;
    };
    const std::string disposal = answers.AwaitDisposal();
    // Taken as an answer although it tells of a failure: the disposal counts as finished either
    // way, and the failure is passed on as a line.
    EXPECT_TRUE(
        answers.Take(mark(disposal, R"({"status":"failed","statusMessage":"dispose() did not finish"})")));
    answers.Await(1, "update");
    answers.Await(0, "play");  // a replay: nobody to answer, nothing to say when its document goes
    answers.AwaitDisposal();
    answers.Abandon("gone");
    EXPECT_EQ(answers.Size(), 0u);
    const testing_support::AnswerStream& stream = socket.Stream();
    // One disposal was told by the page and one was given up by Abandon. Only the first leaves a
    // line; the abandoned one and the replay with id 0 go without a word.
    EXPECT_EQ(stream.Disposed(), 2);
    EXPECT_EQ(stream.Lines(), std::vector<std::string>{"Vitrel: dispose failed: dispose() did not finish"});
    EXPECT_EQ(stream.Answers(),
              std::vector<frame::ActionAnswer>{frame::MakeAnswer(1, "update", AnswerStatus::Failed, "gone")});
}

TEST(AnswerMark, SecretsAreFreshHexadecimal) {
    std::set<std::string> secrets;
    for (int k = 0; k < 1000; ++k) {
        const std::string secret = renderer::NewSecret();
        ASSERT_EQ(secret.size(), renderer::kSecretDigits);
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
        secrets.insert(secret);
    }
    // A thousand draws without a repeat. The set would be smaller if any two were equal.
    EXPECT_EQ(secrets.size(), 1000u);
}

TEST(AnswerMark, APageCannotMakeItsAnswerLongerThanTheBound) {
    // With its two quotes the result's JSON text is just over the bound. It is left out whole
    // rather than cut, since a JSON text cut short could not be read, and the status message tells
    // of it while the action stays done.
    const std::string longResult = std::string("\"") + std::string(frame::kMaxAnswerText, 'x') + "\"";
    const frame::ActionAnswer cut =
        renderer::AnswerOfMark(4, "update", R"({"status":"done","result":)" + longResult + "}");
    EXPECT_EQ(cut.status, AnswerStatus::Done);
    EXPECT_TRUE(cut.result.empty());
    EXPECT_FALSE(cut.statusMessage.empty());
    // Leading spaces are allowed in JSON, so this body would be a readable done if it were
    // shorter. It fails for its length alone.
    const frame::ActionAnswer tooLong = renderer::AnswerOfMark(
        4, "update", std::string(renderer::kMaxMarkBody + 1, ' ') + R"({"status":"done"})");
    EXPECT_EQ(tooLong.status, AnswerStatus::Failed);
    // A status message is plain text, so unlike a result it can be cut, and it comes out exactly
    // as long as the bound.
    const frame::ActionAnswer longMessage = renderer::AnswerOfMark(
        4, "update",
        std::string(R"({"status":"failed","statusMessage":")") + std::string(70000, 'm') + "\"}");
    EXPECT_EQ(longMessage.statusMessage.size(), frame::kMaxAnswerText);
}

TEST(OneLine, KeepsTextOnOneLineAndBounded) {
    // Each control character becomes one space, so the carriage return and the tab give two, and
    // the delete character at the end gives one. The line and paragraph separators below are three
    // bytes each and also become a single space.
    EXPECT_EQ(renderer::OneLine("a\nb\r\tc\x7F"), "a b  c ");
    EXPECT_EQ(renderer::OneLine("x\xE2\x80\xA8y\xE2\x80\xA9z \xC3\xA9"), "x y z \xC3\xA9");
    // Cut at a character's start, never inside one.
    EXPECT_EQ(renderer::OneLine("ab\xC3\xA9\xC3\xA9", 3), "ab\xC3\xA9...");
    // A text just as long as the bound is left alone. The dots come only when something was cut,
    // and they are added on top of the bound.
    EXPECT_EQ(renderer::OneLine("abc", 3), "abc");
}

// A burst of the renderer's lines costs standard error a few; the next line after a pause counts the rest.
TEST(ReportLine, ABurstIsHeldToItsRateAndTheRestCounted) {
    platform::DebugOutputCapture output;
    for (std::size_t k = 0; k < renderer::kReportLinesPerSecond + 15; ++k) renderer::ReportLine("burst");
    EXPECT_EQ(output.Lines().size(), renderer::kReportLinesPerSecond);
    // Longer than the second that the rate is counted over, so the next line finds room again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    renderer::ReportLine("after");
    const std::vector<std::wstring> lines = output.Lines();
    // The burst's allowed lines, then the count of those held back, then the new line. The count
    // is written when a later line gets through, so it stands just before that line.
    ASSERT_EQ(lines.size(), renderer::kReportLinesPerSecond + 2);
    EXPECT_EQ(lines[lines.size() - 2], L"Vitrel: (15 more lines were left out)\n");
    EXPECT_EQ(lines.back(), L"Vitrel: after\n");
}

}  // namespace
