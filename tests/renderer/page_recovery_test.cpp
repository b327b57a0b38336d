/*
 * Feeds engine events by hand to renderer::PageRecovery and checks how it brings back a page whose
 * process was lost or got stuck, or which keeps navigating itself. The outcome is read from the
 * captured debug lines, the loads recorded by the fake main frame and the delayed tasks queued in
 * the fake engine. Time comes from a fixture member that the tests move forward themselves, so
 * pauses of many seconds are checked without waiting. The fake engine is global state, hence the
 * reset before and after each test.
 */
#include "renderer/shell/page_recovery.h"

#include <gtest/gtest.h>

#include "platform/kernel/debug_output.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/engine/fake/fake_runtime.h"
#include "renderer/output/frame_render_handler.h"

namespace {

using namespace std::chrono_literals;
using engine::TerminationStatus;
using engine::fake::Engine;
using engine::fake::FakeBrowser;

const std::string kPage = "http://titles.local/strap.html";

class FakeCallback : public engine::UnresponsiveProcessCallback {
public:
    void Wait() override { ++waits; }
    void Terminate() override { ++terminations; }
    int waits = 0;
    int terminations = 0;
};

class PageRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { engine::fake::Reset(); }
    void TearDown() override { engine::fake::Reset(); }

    // The clock reads m_now through `this` at each call, so moving m_now also moves the time of a
    // recovery already made. The 1024 is the limit in MiB that the out-of-memory line quotes.
    std::shared_ptr<renderer::PageRecovery> MakeRecovery() {
        return std::make_shared<renderer::PageRecovery>(kPage, 1024, [this] { return m_now; });
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        // Each wide character is cut to one char, which keeps the text intact only while the lines
        // are ASCII.
        for (const std::wstring& line : m_output.Lines()) lines.emplace_back(line.begin(), line.end());
        return lines;
    }

    std::chrono::steady_clock::time_point m_now{};
    platform::DebugOutputCapture m_output;
    std::shared_ptr<FakeBrowser> m_browser = std::make_shared<FakeBrowser>(kPage);
};

TEST_F(PageRecoveryTest, EachLossIsOneLineAndTheTaskIsLoadedAgainAtOnce) {
    struct Case {
        TerminationStatus status;
        int code;
        std::string line;
    };
    const std::string process = "Vitrel: the page process of " + kPage;
    const Case cases[] = {
        {TerminationStatus::ProcessWasKilled, 9,
         process + " was killed (signal 9); loading the page again\n"},
        {TerminationStatus::ProcessCrashed, 11, process + " crashed (signal 11); loading the page again\n"},
        {TerminationStatus::AbnormalTermination, 3,
         process + " ended (exit code 3); loading the page again\n"},
        {TerminationStatus::ProcessOom, 9,
         process + " went over its memory limit of 1024 MiB and was ended; loading the page again\n"},
        {TerminationStatus::ViewLost, 0,
         "Vitrel: the browser engine gave no picture of " + kPage +
             " any more (its readback of the view failed) and the page was given a new view; loading the "
             "page again\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        platform::DebugOutputCapture output;
        // The browser starts elsewhere, so the load expected below shows that recovery returns to
        // the page it was made with, not to the address the browser was at.
        auto browser = std::make_shared<FakeBrowser>("http://elsewhere/");  // the page had navigated away
        renderer::AutoplayPending() = false;
        // A new recovery has no failures behind it, so each case is the first of its row and loads
        // without a pause. With one recovery shared by the cases, the second would wait 1 s.
        MakeRecovery()->OnRenderProcessTerminated(browser, c.status, c.code);
        EXPECT_EQ(output.Lines(), std::vector<std::wstring>{std::wstring(c.line.begin(), c.line.end())});
        EXPECT_EQ(browser->MainFrame().Loads(), std::vector<std::string>{kPage});
        EXPECT_TRUE(renderer::AutoplayPending()) << "the page's videos start again with it";
        EXPECT_TRUE(Engine().delayedTasks.empty());
    }
}

TEST_F(PageRecoveryTest, AStuckPageIsEndedAndReportedOnceWhenItsProcessHasGone) {
    auto recovery = MakeRecovery();
    auto callback = std::make_shared<FakeCallback>();
    EXPECT_TRUE(recovery->OnRenderProcessUnresponsive(m_browser, callback));
    EXPECT_EQ(callback->terminations, 1);
    EXPECT_EQ(callback->waits, 0);
    // Ending the process neither reports nor loads anything yet; both come with the termination
    // event that follows.
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(m_browser->MainFrame().Loads().empty());

    // The end that the termination brings is the stuck page's, not a kill of its own.
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessWasKilled, 9);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Vitrel: the page " + kPage +
                                                " stopped answering and its page process was ended; "
                                                "loading the page again\n"});
    EXPECT_EQ(m_browser->MainFrame().Loads().size(), 1u);

    // The first termination used up the mark of the stuck page, so the same status now reads as a
    // plain kill. As the second failure in a row its line also names a pause, so only a part of it
    // is compared.
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessWasKilled, 9);
    EXPECT_NE(Lines().back().find("was killed (signal 9)"), std::string::npos);
}

TEST_F(PageRecoveryTest, TellsOfTheLostPageBeforeLoadingItAgain) {
    auto recovery = MakeRecovery();
    std::vector<std::size_t> loadsWhenTold;
    // Notes how many loads had begun at each notice: 0 at the first loss, then 1 from the first
    // reload. Loading before telling would make the first entry 1.
    recovery->SetOnPageLost([&] { loadsWhenTold.push_back(m_browser->MainFrame().Loads().size()); });
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
    EXPECT_EQ(loadsWhenTold, (std::vector<std::size_t>{0, 1}));
}

TEST_F(PageRecoveryTest, FailuresInARowWaitLongerAndLongerUntilThePageKeepsSteady) {
    auto recovery = MakeRecovery();
    // Milliseconds: none, then 1 s doubling up to 16 s; the next doubling would be 32 s and is
    // held at 30 s.
    const std::int64_t expected[] = {0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (std::int64_t pause : expected) {
        SCOPED_TRACE(pause);
        const std::size_t loads = m_browser->MainFrame().Loads().size();
        recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
        if (pause == 0) {
            EXPECT_EQ(m_browser->MainFrame().Loads().size(), loads + 1);
            continue;
        }
        EXPECT_NE(Lines().back().find("; loading the page again in " + std::to_string(pause / 1000) + " s\n"),
                  std::string::npos)
            << Lines().back();
        ASSERT_EQ(Engine().delayedTasks.size(), 1u);
        EXPECT_EQ(Engine().delayedTasks[0].delayMs, pause);
        EXPECT_EQ(m_browser->MainFrame().Loads().size(), loads);
        // The task is moved out before the list is cleared, so it can still run, and the next
        // round again finds one task, its own.
        auto task = std::move(Engine().delayedTasks[0].task);
        Engine().delayedTasks.clear();
        task();
        EXPECT_EQ(m_browser->MainFrame().Loads().size(), loads + 1);
        m_now += 10s;  // the reloaded page lives a little, not long enough to count as steady
    }

    // The last reload is already 10 s old, so the page has now outlived the steady time and the
    // row is forgotten: the next loss loads at once, and the one after it would wait the first
    // pause again.
    m_now += renderer::kSteadyPageTime;
    EXPECT_EQ(recovery->NextPause(), 0ms);
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
    EXPECT_TRUE(Engine().delayedTasks.empty());
    EXPECT_EQ(recovery->NextPause(), renderer::kFirstReloadPause);
}

TEST_F(PageRecoveryTest, APauseOutlivingItsBrowserLoadsNothing) {
    auto recovery = MakeRecovery();
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
    recovery->OnRenderProcessTerminated(m_browser, TerminationStatus::ProcessCrashed, 11);
    ASSERT_EQ(Engine().delayedTasks.size(), 1u);
    // The frame outlives its browser here, so that a load into it would show.
    const auto frame = std::static_pointer_cast<engine::fake::FakeFrame>(m_browser->GetMainFrame());
    const std::size_t loads = frame->Loads().size();
    m_browser.reset();
    // The first loss has already loaded once, so the count must stay at 1 when the second loss's
    // pause ends without a browser.
    Engine().delayedTasks[0].task();
    EXPECT_EQ(frame->Loads().size(), loads);
}

// A page that moves itself on goes at once; one that does so again before it stayed a second waits at the
// reload's pace, said once in the row; a page that stays a second starts a new row.
TEST_F(PageRecoveryTest, APageThatLoadsItselfInALoopIsHeldToTheReloadPace) {
    auto recovery = MakeRecovery();
    struct Step {
        std::chrono::milliseconds after;  // since the last load began
        std::chrono::milliseconds pause;
    };
    // A load after exactly 1000 ms goes at once and starts a new row, while 999 ms falls just
    // short and waits 1 s.
    const Step steps[] = {{0ms, 0ms},  {50ms, 1s},  {50ms, 2s},    {50ms, 4s},  {50ms, 8s}, {50ms, 16s},
                          {50ms, 30s}, {50ms, 30s}, {1000ms, 0ms}, {999ms, 1s}, {50ms, 2s}};
    std::size_t step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        m_now += s.after;
        const std::chrono::milliseconds pause = recovery->OnPageNavigates(m_browser, kPage + "?next");
        EXPECT_EQ(pause, s.pause);
        // The held load begins only when its pause is over, so the pause is added before the next
        // step's `after` is counted.
        m_now += pause;
    }
    const std::string line = "Vitrel: the page " + kPage + " loads itself again and again (now " + kPage +
                             "?next); each of its own loads waits, from 1 s doubling up to 30 s, until one "
                             "stays 1 s\n";
    // One line for each row, at its first held load: the first 50 ms step and the 999 ms step.
    EXPECT_EQ(Lines(), (std::vector<std::string>{line, line}));
    EXPECT_TRUE(m_browser->MainFrame().Loads().empty()) << "the engine holds the navigation itself";
}

}  // namespace
