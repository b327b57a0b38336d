// The element's work thread as a host meets it: started by the run-time Init with the host's event,
// ticking, announcing pictures, and gone with Uninit or with the element's last release, whatever the host
// does meanwhile.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "platform/kernel/debug_output.h"
#include "platform/kernel/error_codes.h"
#include "plugin/server/server_module.h"
#include "tests/support/run_time_host.h"

namespace {

using testing_support::Eventually;
using testing_support::RunTimeTest;

std::size_t Threads() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

LONG ServerLocks() {
    return server::ServerModule::Instance().LockCount();
}

class WorkThreadTest : public RunTimeTest {
protected:
    void SetUp() override {
        RunTimeTest::SetUp();
        Drop();
        // The process's one starter thread exists from its first start on: count threads after it.
        platform::Process::Start({"/bin/true"});
        ASSERT_TRUE(NothingLeft());
        m_threads = Threads();
        m_locks = ServerLocks();
        Fresh(/*threaded=*/true);
        ASSERT_EQ(m_runTime->put_FramesPerSecond(100), S_OK);  // a 10 ms tick
    }

    // The element's own thread has ended and the element is gone.
    bool ElementAndThreadGone() {
        return Eventually([&] { return Threads() == m_threads && ServerLocks() == m_locks; });
    }

    std::size_t m_threads = 0;
    LONG m_locks = 0;
};

TEST_F(WorkThreadTest, RunTimeInitHoldsTheHostsEvent) {
    platform::DebugOutputCapture output;
    EXPECT_EQ(m_runTime->Init(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_runTime->Init(com::MakeBstr(L"").get()), E_INVALIDARG);
    EXPECT_EQ(m_runTime->Init(com::MakeBstr(L"quenvar-test-no-such-event").get()),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Threads(), m_threads);

    EXPECT_EQ(InitRunTime(), S_OK);
    EXPECT_EQ(Threads(), m_threads + 1);
    EXPECT_EQ(InitRunTime(), E_FAIL);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_EQ(Threads(), m_threads);
    EXPECT_EQ(InitRunTime(), S_OK) << "after Uninit the element runs again";
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
}

TEST_F(WorkThreadTest, PictureRateMustBeARealRateAboveZero) {
    for (const double fps : {0.0, -25.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(m_runTime->put_FramesPerSecond(fps), E_INVALIDARG) << fps;
}

TEST_F(WorkThreadTest, HostPutsAPageOnAirAndUninitLeavesNothing) {
    Prepare(L"fake:paints=3,stay", {64, 40});
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    // The launch is announced at once, then each painted picture until the host takes it.
    ASSERT_TRUE(m_host->WaitForFrameReady(1));
    EXPECT_TRUE(Eventually([&] { return m_host->InvalidateCount() == 1; }));
    ASSERT_TRUE(m_host->WaitForFrameReady(2));
    const std::vector<pid_t> renderers = Renderers();
    ASSERT_EQ(renderers.size(), 1u);
    const std::string region = RegionOf(renderers[0]);

    std::vector<std::uint32_t> pixels;
    LONG width = 0, height = 0;
    ASSERT_EQ(GetFrame(64 * 40, pixels, width, height), 0);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 40);
    EXPECT_NE(pixels[0], 0u);

    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_FALSE(RegionHeld(region));
    EXPECT_TRUE(NothingLeft());
    EXPECT_EQ(Threads(), m_threads);
    EXPECT_EQ(GetFrame(1, pixels, width, height), 1);
}

TEST_F(WorkThreadTest, LastReleaseWithoutUninitEndsThreadAndRenderer) {
    Prepare(L"fake:stay", {64, 40});
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_TRUE(m_host->WaitForFrameReady(1));
    const std::string region = RegionOf(Renderers().at(0));

    Drop();
    EXPECT_TRUE(ElementAndThreadGone());
    EXPECT_TRUE(NothingLeft());
    EXPECT_FALSE(RegionHeld(region));
}

TEST_F(WorkThreadTest, KilledRendererIsReportedAndReplacedOnAFreshRegion) {
    Prepare(L"fake:paints=1,stay", {64, 40});
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_TRUE(m_host->WaitForFrameReady(2));
    const pid_t killed = Renderers().at(0);
    const std::string region = RegionOf(killed);
    std::vector<std::uint32_t> pixels;
    LONG width = 0, height = 0;
    ASSERT_EQ(GetFrame(64 * 40, pixels, width, height), 0);  // taken: no longer announced

    platform::DebugOutputCapture output;
    const int announced = m_host->FrameReadyCount();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    // Reaped, said, and replaced: a new renderer on a new region, whose picture is announced and taken.
    EXPECT_TRUE(Eventually([&] { return testing_support::Gone(killed); })) << "left a zombie";
    ASSERT_TRUE(Eventually([&] { return !output.Lines().empty(); }));
    EXPECT_NE(output.Lines()[0].find(L"The renderer was killed by signal 9 (SIGKILL)"), std::wstring::npos)
        << output.Lines()[0];
    ASSERT_TRUE(Eventually([&] { return Renderers().size() == 1u; }));
    EXPECT_NE(RegionOf(Renderers()[0]), region);
    EXPECT_FALSE(RegionHeld(region));
    // The launch's announcement, then the new picture's.
    ASSERT_TRUE(m_host->WaitForFrameReady(announced + 2));
    std::fill(pixels.begin(), pixels.end(), 0u);
    ASSERT_EQ(GetFrame(64 * 40, pixels, width, height), 0);
    EXPECT_NE(pixels[0], 0u);
    EXPECT_EQ(output.Lines().size(), 1u);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_TRUE(NothingLeft());
}

TEST_F(WorkThreadTest, ThreadStuckInTheHostOutlivesTheStopButNeverTheElement) {
    // The host keeps the thread in its FrameReady past Uninit's wait, then lets the element go.
    Prepare(L"fake:stay", {64, 40});
    m_host->Hold(true);
    ASSERT_EQ(InitRunTime(), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_TRUE(m_host->WaitForFrameReady(1));

    EXPECT_EQ(m_runTime->Uninit(), S_OK);  // gives up on the thread after its wait
    EXPECT_TRUE(NothingLeft()) << "the renderer outlived Uninit";
    Drop();
    // The thread still works for the element, so the element is still there...
    EXPECT_EQ(ServerLocks(), m_locks + 1);
    EXPECT_EQ(Threads(), m_threads + 1);
    // ...and it ends with the thread's last tick, on that thread, which then ends without touching it.
    m_host->Hold(false);
    EXPECT_TRUE(ElementAndThreadGone());
    EXPECT_EQ(m_host->InvalidateCount(), 1);
}

TEST_F(WorkThreadTest, FailureOnTheThreadIsReportedAndEndsOnlyTheThread) {
    class FailingElement : public element::CVqTMExtRTPlugIn {
        LONG WorkTick() override { throw std::runtime_error("broken tick"); }
    };
    Drop();
    com::ComPtr<FailingElement> failing = com::MakeComObject<FailingElement>();
    ASSERT_EQ(failing->FinalConstruct(), S_OK);
    m_title = com::ComPtr<IVqExternalTitle>(failing.Get());
    failing.Reset();
    ASSERT_EQ(m_title->Init(SIZE{2, 2}, m_host.Get(), TRUE, kLanguageEnglishUS), S_OK);
    ASSERT_EQ(m_title.As(m_runTime), S_OK);
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"page.html").get()), S_OK);

    platform::DebugOutputCapture output;
    ASSERT_EQ(InitRunTime(), S_OK);
    ASSERT_TRUE(Eventually([&] { return Threads() == m_threads; }));
    ASSERT_EQ(output.Lines().size(), 1u);
    EXPECT_NE(output.Lines()[0].find(
                  L"ERROR:CVqTMExternalTitleBase::WorkThread - [Error in element 'page.html']\r\n"
                  L"Unknown exception in WorkThread"),
              std::wstring::npos)
        << output.Lines()[0];
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_EQ(InitRunTime(), S_OK);
    EXPECT_EQ(m_runTime->Uninit(), S_OK);
}

}  // namespace
