// The element's run time with its tick in the test's hands and the fake renderer: when a renderer starts
// and stops, what it leaves behind, and the picture hand-over.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/interprocess_mutex.h"
#include "platform/kernel/utf8.h"
#include "tests/support/frame_lock_holder.h"
#include "tests/support/run_time_host.h"
#include "tests/support/test_element.h"
#include "tests/support/view_picture.h"

namespace {

using testing_support::Eventually;
using testing_support::Gone;
using testing_support::RunTimeTest;

// `pixels` hold the fake renderer's picture of the view from column `left` and line `top`, bottom-up.
void ExpectViewPicture(const std::vector<std::uint32_t>& pixels, LONG width, LONG height, LONG left,
                       LONG top) {
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            ASSERT_EQ(pixels[static_cast<std::size_t>((height - 1 - y) * width + x)],
                      testing_support::ViewPixel(left + x, top + y))
                << x << "," << y;
}

TEST_F(RunTimeTest, StartRuleForEveryStateAndAutoStart) {
    const struct {
        LONG autoStart;
        LONG state;
        bool starts;
    } cases[] = {
        {1, 4, true}, {1, 2, true},  {1, 0, false}, {1, 1, false}, {1, 3, false},
        {0, 4, true}, {0, 2, false}, {0, 0, false}, {2, 4, true},  {2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "AutoStart " << c.autoStart << ", state " << c.state);
        Fresh();
        m_ticked->SetAutoStart(c.autoStart);
        Prepare(L"fake:stay", {64, 40});
        EXPECT_EQ(m_ticked->WorkTick(), 1) << "started without a start request";
        m_runTime->Notify(c.state, 0, 0);
        EXPECT_EQ(m_ticked->WorkTick(), c.starts ? 0 : 1);
        EXPECT_EQ(Renderers().size(), c.starts ? 1u : 0u);
        if (c.starts) {
            EXPECT_EQ(m_ticked->WorkTick(), 1) << "started twice";
            EXPECT_EQ(Renderers().size(), 1u);
        }
    }
    Drop();
    EXPECT_TRUE(NothingLeft());
}

TEST_F(RunTimeTest, StopEndsTheRendererOnlyWithoutAutoStart) {
    const struct {
        LONG autoStart;
        bool stops;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "AutoStart " << c.autoStart);
        Fresh();
        m_ticked->SetAutoStart(c.autoStart);
        Prepare(L"fake:stay", {64, 40});
        m_runTime->Notify(4, 0, 0);
        ASSERT_EQ(m_ticked->WorkTick(), 0);
        const pid_t renderer = Renderers().at(0);
        const std::string region = RegionOf(renderer);

        m_runTime->Notify(0, 0, 0);
        std::vector<std::uint32_t> pixels;
        LONG width = -1, height = -1;
        EXPECT_EQ(GetFrame(64 * 40, pixels, width, height), c.stops ? 1 : 0);
        if (c.stops) {
            EXPECT_TRUE(Eventually([&] { return Gone(renderer); }));
            EXPECT_FALSE(RegionExists(region));
        } else {
            EXPECT_FALSE(Gone(renderer));
        }
        // Stopped, it stays stopped until the host asks again; then it starts at once.
        EXPECT_EQ(m_ticked->WorkTick(), 1);
        if (c.stops) {
            m_runTime->Notify(4, 0, 0);
            EXPECT_EQ(m_ticked->WorkTick(), 0);
        }
    }
    Drop();
    EXPECT_TRUE(NothingLeft());
}

TEST_F(RunTimeTest, StopWinsOverAStartWhetherItComesBeforeOrDuringTheLaunch) {
    for (const bool duringLaunch : {false, true}) {
        SCOPED_TRACE(duringLaunch ? "stop during the launch" : "stop before the tick");
        Fresh();
        m_ticked->SetAutoStart(0);
        Prepare(L"fake:stay", {64, 40});
        m_runTime->Notify(4, 0, 0);
        std::thread host;
        if (duringLaunch) {
            // The host's stop comes while the launch holds the element: it waits, then ends what started.
            m_ticked->duringLaunch = [&] { host = std::thread([&] { m_runTime->Notify(0, 0, 0); }); };
            EXPECT_EQ(m_ticked->WorkTick(), 0);
            host.join();
        } else {
            m_runTime->Notify(0, 0, 0);
            EXPECT_EQ(m_ticked->WorkTick(), 1);
        }
        EXPECT_TRUE(NothingLeft()) << "a renderer outlived the stop";
        EXPECT_EQ(m_ticked->WorkTick(), 1) << "started again without a start request";
        EXPECT_TRUE(Renderers().empty());
        // The next start request starts it.
        m_runTime->Notify(4, 0, 0);
        EXPECT_EQ(m_ticked->WorkTick(), 0);
        EXPECT_EQ(Renderers().size(), 1u);
    }
}

TEST_F(RunTimeTest, StartAndTaskChangeDuringALaunchAreKeptForTheNextTick) {
    Prepare(L"fake:stay,first", {64, 40});
    m_runTime->Notify(4, 0, 0);
    // The host asks for a start and sets a new task while the launch of the first one runs.
    std::thread host;
    m_ticked->duringLaunch = [&] {
        std::promise<void> startAsked;
        host = std::thread([&] {
            m_runTime->Notify(4, 0, 0);
            startAsked.set_value();
            m_runTime->put_Task(com::MakeBstr(L"fake:stay,second").get());  // waits for the launch
        });
        startAsked.get_future().wait();
    };
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    host.join();
    ASSERT_EQ(Renderers().size(), 1u);
    EXPECT_EQ(TaskOf(Renderers()[0]), "fake:stay,first");
    ASSERT_EQ(m_ticked->WorkTick(), 0) << "the new task was not shown";
    ASSERT_TRUE(Eventually([&] { return Renderers().size() == 1u; }));
    EXPECT_EQ(TaskOf(Renderers()[0]), "fake:stay,second");
    EXPECT_EQ(m_ticked->WorkTick(), 1);
}

TEST_F(RunTimeTest, RegionNamesGoOnceTheRendererHasPaintedAndThePicturesFlowOn) {
    Prepare(L"fake:paints=1,stay", {64, 40});
    ASSERT_EQ(SetProperty(kPropertyHFilter, 0), S_OK);
    ASSERT_EQ(SetProperty(kPropertyVFilter, 0), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    const pid_t renderer = Renderers().at(0);
    const std::string region = RegionOf(renderer);
    EXPECT_TRUE(RegionExists(region)) << "the renderer needs the names to open them";
    ASSERT_TRUE(TickUntilFrameReady(2));
    EXPECT_FALSE(RegionExists(region));
    std::vector<std::uint32_t> pixels;
    LONG width = 0, height = 0;
    ASSERT_EQ(GetFrame(64 * 40, pixels, width, height), 0);
    EXPECT_EQ(pixels[(40 - 1) * 64], testing_support::ViewPixel(0, 0));
    EXPECT_FALSE(Gone(renderer));
}

TEST_F(RunTimeTest, RendererThatCannotLiveIsStartedAgainSpacedOutAndReportedOnce) {
    using Clock = std::chrono::steady_clock;
    Prepare(L"fake:exit=3", {64, 40});
    platform::DebugOutputCapture output;
    m_runTime->Notify(4, 0, 0);
    std::vector<Clock::time_point> launches;
    std::size_t mostChildren = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(4); Clock::now() < end;) {
        if (m_ticked->WorkTick() == 0) launches.push_back(Clock::now());
        mostChildren = std::max(mostChildren, testing_support::ChildrenOf(getpid()).size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(mostChildren, 1u) << "ended renderers were left unreaped";
    // Without a pause it would start about 400 times; with one that doubles from 250 ms, 4 to 5 times.
    ASSERT_GE(launches.size(), 3u);
    EXPECT_LE(launches.size(), 5u);
    for (std::size_t k = 1; k < launches.size(); ++k)
        EXPECT_GE(launches[k] - launches[k - 1], std::chrono::milliseconds(250) * (1 << (k - 1))) << k;
    const std::vector<std::wstring> lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"The renderer exited with code 3; it is started again in 250 ms"),
              std::wstring::npos)
        << lines[0];
}

TEST_F(RunTimeTest, EachLaunchReplacesRendererAndRegionAndUninitLeavesNothing) {
    Prepare(L"fake:stay", {64, 40});
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    const pid_t first = Renderers().at(0);
    const std::string firstRegion = RegionOf(first);
    EXPECT_TRUE(RegionExists(firstRegion));

    // A start request while one runs is kept; the next task change then relaunches at once.
    m_runTime->Notify(4, 0, 0);
    EXPECT_EQ(m_ticked->WorkTick(), 1);
    // Quotes, blanks and backslashes in the task reach the renderer as one argument, no shell between.
    const std::wstring task = L"fake:stay,a \"quoted\" page \\ $HOME\\";
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(task).get()), S_OK);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    const std::vector<pid_t> renderers = Renderers();
    ASSERT_EQ(renderers.size(), 1u);
    EXPECT_NE(renderers[0], first);
    EXPECT_EQ(frame::SwitchValue(testing_support::CommandLine(renderers[0]), "url"), platform::ToUtf8(task));
    const std::string secondRegion = RegionOf(renderers[0]);
    EXPECT_NE(secondRegion, firstRegion);
    EXPECT_TRUE(RegionExists(secondRegion));
    EXPECT_FALSE(RegionExists(firstRegion));
    EXPECT_TRUE(Eventually([&] { return Gone(first); }));

    EXPECT_EQ(m_runTime->Uninit(), S_OK);
    EXPECT_FALSE(RegionExists(secondRegion));
    EXPECT_TRUE(NothingLeft());
}

// The renderer paints at the host's rate: the rate the host set when the renderer starts, the element's
// 25 when it set none.
TEST_F(RunTimeTest, TheRendererIsGivenTheHostsRate) {
    const struct {
        double hostRate;  // 0: not set
        const char* expected;
    } cases[] = {
        {0, "25"}, {50, "50"}, {29.97, "29.97"}, {60000.0 / 1001, "59.94005994005994"}, {12.5, "12.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostRate);
        Fresh();
        Prepare(L"fake:stay", {64, 40});
        if (c.hostRate != 0) {
            ASSERT_EQ(m_runTime->put_FramesPerSecond(c.hostRate), S_OK);
        }
        m_runTime->Notify(4, 0, 0);
        ASSERT_EQ(m_ticked->WorkTick(), 0);
        const std::vector<pid_t> renderers = Renderers();
        ASSERT_EQ(renderers.size(), 1u);
        EXPECT_EQ(frame::SwitchValue(testing_support::CommandLine(renderers[0]), "frame-rate"), c.expected);
    }
}

TEST_F(RunTimeTest, UnstartableRendererIsReportedOncePerStartRequest) {
    const struct {
        const char* renderer;
        SIZE size;
        const wchar_t* report;
    } cases[] = {
        {"/nonexistent/Vitrel", {64, 40}, L"Error at execute Vitrel"},
        // 40 + W x H x 4 beyond a signed 32-bit size: refused, never wrapped.
        {FAKE_RENDERER_PATH, {30000, 20000}, L"needs a frame region of 2400000040 bytes"},
        // Beyond what the engine renders: refused before any region is made.
        {FAKE_RENDERER_PATH, {16384, 16384}, L"has more than 67108864 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        setenv(plugin::link::kRendererVariable, c.renderer, 1);
        Fresh();
        Prepare(L"fake:stay", c.size);
        platform::DebugOutputCapture output;
        for (int request = 1; request <= 2; ++request) {
            m_runTime->Notify(4, 0, 0);
            for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(m_ticked->WorkTick(), 1);
            ASSERT_EQ(output.Lines().size(), static_cast<std::size_t>(request));
            EXPECT_NE(output.Lines().back().find(c.report), std::wstring::npos) << output.Lines().back();
        }
        std::vector<std::uint32_t> pixels;
        LONG width = -1, height = -1;
        EXPECT_EQ(GetFrame(8, pixels, width, height), 1);
        EXPECT_TRUE(Renderers().empty());
    }
}

TEST_F(RunTimeTest, GetFrameAnswersForNoRegionSmallBufferAndThePicture) {
    constexpr LONG kWidth = 64, kHeight = 40;
    const std::array<LONG, 4> crops{3, 5, 7, 2};  // top, bottom, left, right
    Prepare(L"fake:paints=1,stay", {kWidth, kHeight}, crops);
    ASSERT_EQ(SetProperty(kPropertyHFilter, 0), S_OK);
    ASSERT_EQ(SetProperty(kPropertyVFilter, 0), S_OK);

    // No region yet: the whole buffer is zeroed and the size is 0 x 0.
    std::vector<std::uint32_t> pixels(10, 0xABABABABu);
    LONG width = -1, height = -1;
    EXPECT_EQ(GetFrame(10, pixels, width, height), 1);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; }));

    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    EXPECT_EQ(m_host->FrameReadyCount(), 1);  // announced with the launch, before any paint
    ASSERT_TRUE(TickUntilFrameReady(2));

    // One pixel short: nothing is touched, and the picture stays announced.
    pixels.assign(kWidth * kHeight - 1, 0xABABABABu);
    width = height = -1;
    EXPECT_EQ(GetFrame(kWidth * kHeight - 1, pixels, width, height), 64);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0xABABABABu; }));
    m_ticked->WorkTick();
    EXPECT_EQ(m_host->FrameReadyCount(), 3);

    // Exactly enough: the picture, cropped and bottom-up, and the announcement is over.
    EXPECT_EQ(GetFrame(kWidth * kHeight, pixels, width, height), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    ExpectViewPicture(pixels, kWidth, kHeight, crops[2], crops[0]);
    m_ticked->WorkTick();
    EXPECT_EQ(m_host->FrameReadyCount(), 3);
}

TEST_F(RunTimeTest, PicturesAreNeverTorn) {
    // The writer paints whole pictures of two colours as fast as it can; every picture read is one colour.
    constexpr LONG kWidth = 256, kHeight = 128;
    Prepare(L"fake:alternate", {kWidth, kHeight});
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    ASSERT_TRUE(TickUntilFrameReady(2));

    std::vector<std::uint32_t> pixels;
    LONG width = 0, height = 0;
    int seen[2] = {0, 0};
    for (int read = 0; read < 10000; ++read) {
        ASSERT_EQ(GetFrame(kWidth * kHeight, pixels, width, height), 0);
        const std::uint32_t colour = pixels[0];
        const auto& alternate = testing_support::kAlternateColours;
        ASSERT_TRUE(colour == alternate[0] || colour == alternate[1]) << std::hex << colour;
        ++seen[colour == alternate[0] ? 0 : 1];
        ASSERT_TRUE(std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == colour; }))
            << "picture " << read << " is torn";
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

TEST_F(RunTimeTest, FrameSizeIsTheRegionsWhileOneRunsElseTheElements) {
    SIZE size{-1, -1};
    EXPECT_EQ(m_runTime->get_FrameSize(&size), S_OK);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);

    Prepare(L"fake:stay", {64, 40});
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    ASSERT_EQ(m_title->put_Size({128, 80}), S_OK);
    LONG width = 0, height = 0;
    m_runTime->get_FrameWidth(&width);
    m_runTime->get_FrameHeight(&height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 40);

    // A new task: the element's size until the next launch makes the region for it.
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,again").get()), S_OK);
    m_runTime->get_FrameSize(&size);
    EXPECT_EQ(size.cx, 128);
    EXPECT_EQ(size.cy, 80);
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(GetFrame(1, pixels, width, height), 0);  // the old region, with no picture size
    EXPECT_EQ(width, 0);

    // GetInfo keeps a task it is given and reports nothing known about it.
    TaskInfo info{sizeof(TaskInfo), com::MakeBstr(L"given").release(), 5, 6, 7};
    EXPECT_EQ(m_runTime->GetInfo(&info), S_OK);
    EXPECT_EQ(com::BstrView(info.task), L"given");
    EXPECT_EQ(info.width + info.height + info.extra, 0);
    SysFreeString(info.task);
    info.task = nullptr;
    EXPECT_EQ(m_runTime->GetInfo(&info), S_OK);
    EXPECT_EQ(com::BstrView(info.task), L"fake:stay,again");
    SysFreeString(info.task);
    EXPECT_EQ(m_runTime->GetInfo(nullptr), E_INVALIDARG);
}

TEST_F(RunTimeTest, NoSound) {
    com::ComPtr<IVqTitleAudioSource> audio;
    ASSERT_EQ(m_title.As(audio), S_OK);
    BOOL enabled = TRUE;
    EXPECT_EQ(audio->OpenAudio(48000, 2, 1, &enabled), S_FALSE);
    EXPECT_EQ(enabled, FALSE);
    EXPECT_EQ(audio->SetVolume(100), E_FAIL);
    BYTE samples[4];
    LONG written = 0;
    EXPECT_EQ(audio->ReadSamples(0, 1, 2, samples, &written), E_FAIL);
    EXPECT_EQ(audio->ReadSamples(0, 1, 2, nullptr, &written), E_INVALIDARG);
    EXPECT_EQ(audio->ReadSamples(0, 1, 2, samples, nullptr), E_INVALIDARG);
    EXPECT_EQ(audio->SeekAudio(0, 0, &written), E_FAIL);
}

// An empty task has nothing to show: no renderer is started for it (one would end at once, and be
// started again for ever), and that is said once, until a page is set.
TEST_F(RunTimeTest, EmptyTaskStartsNoRendererUntilAPageIsSet) {
    Prepare(L"", {64, 40});
    platform::DebugOutputCapture output;
    m_runTime->Notify(4, 0, 0);
    for (int tick = 0; tick < 5; ++tick) EXPECT_EQ(m_ticked->WorkTick(), 1);
    EXPECT_TRUE(Renderers().empty());
    EXPECT_EQ(m_host->FrameReadyCount(), 0);
    ASSERT_EQ(output.Lines().size(), 1u);
    EXPECT_NE(output.Lines()[0].find(L"The task is empty"), std::wstring::npos) << output.Lines()[0];

    // A page set later starts at the next tick, on the start request already given.
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay").get()), S_OK);
    EXPECT_EQ(m_ticked->WorkTick(), 0);
    EXPECT_EQ(Renderers().size(), 1u);

    // Emptied and started again: the page goes, and it is said once more.
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"").get()), S_OK);
    m_runTime->Notify(4, 0, 0);
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(m_ticked->WorkTick(), 1);
    EXPECT_TRUE(NothingLeft());
    EXPECT_EQ(output.Lines().size(), 2u);
    std::vector<std::uint32_t> pixels;
    LONG width = -1, height = -1;
    EXPECT_EQ(GetFrame(8, pixels, width, height), 1);
}

// A task the renderer's command line cannot carry as one argument is refused when it is set, instead of
// failing at every start; the task in place stays and is what starts.
TEST_F(RunTimeTest, TaskTooLongForTheRenderersCommandLineIsRefusedAndTheOldOneStays) {
    // One argument holds 131072 bytes with its closing NUL; "--url=" takes 6 of them.
    constexpr std::size_t kLongest = 131072 - 1 - 6;
    const std::wstring prefix = L"fake:stay,";
    const std::size_t room = kLongest - prefix.size();  // 131055: odd
    const struct {
        const char* what;
        std::wstring task;
        bool fits;
    } cases[] = {
        {"as long as fits", prefix + std::wstring(room, L'a'), true},
        {"one byte more", prefix + std::wstring(room + 1, L'a'), false},
        // Counted in UTF-8, two bytes each.
        {"UTF-8 as long as fits", prefix + std::wstring(room / 2, L'\u00E9') + L"a", true},
        {"UTF-8 one byte more", prefix + std::wstring(room / 2 + 1, L'\u00E9'), false},
        // Quoting doubles them on the command line, not in the argument the renderer gets.
        {"quotes as long as fits", prefix + std::wstring(room, L'"'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Prepare(L"fake:stay", {64, 40});
        platform::DebugOutputCapture output;
        const HRESULT hr = m_runTime->put_Task(com::MakeBstr(c.task).get());
        const testing_support::TakenErrorInfo error = testing_support::TakeErrorInfo();
        BSTR stored = nullptr;
        ASSERT_EQ(m_runTime->get_Task(&stored), S_OK);
        const std::wstring task(com::BstrView(stored));
        SysFreeString(stored);
        m_runTime->Notify(4, 0, 0);
        ASSERT_EQ(m_ticked->WorkTick(), 0);
        const std::vector<pid_t> renderers = Renderers();
        ASSERT_EQ(renderers.size(), 1u);
        if (c.fits) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(task, c.task);
            EXPECT_EQ(TaskOf(renderers[0]), platform::ToUtf8(c.task));
            EXPECT_TRUE(output.Lines().empty());
        } else {
            EXPECT_EQ(hr, E_INVALIDARG);
            ASSERT_TRUE(error.present);
            EXPECT_NE(error.description.find(L"The task is too long"), std::wstring::npos)
                << error.description;
            EXPECT_EQ(task, L"fake:stay");
            EXPECT_EQ(TaskOf(renderers[0]), "fake:stay");
            EXPECT_EQ(output.Lines().size(), 1u);
        }
    }
}

// The reader never copies without the frame lock: a picture whose lock another party holds past the
// wait is not handed out (it could be half written), stays announced, and is taken once the lock is free.
TEST_F(RunTimeTest, PictureUnderAHeldFrameLockStaysAnnouncedAndIsTakenOnceFree) {
    constexpr LONG kWidth = 64, kHeight = 40;
    Prepare(L"fake:paints=1,stay", {kWidth, kHeight});
    ASSERT_EQ(SetProperty(kPropertyHFilter, 0), S_OK);
    ASSERT_EQ(SetProperty(kPropertyVFilter, 0), S_OK);
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(m_ticked->WorkTick(), 0);
    // Its name goes once a tick has seen the first picture: opened before.
    auto frameLock = platform::InterprocessMutex::Open(frame::FrameLockName(RegionOf(Renderers().at(0))));
    ASSERT_TRUE(TickUntilFrameReady(2));

    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0xABABABABu);
    LONG width = -1, height = -1;
    {
        testing_support::FrameLockHolder holder(frameLock);
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(GetFrame(kWidth * kHeight, pixels, width, height), 64);
        EXPECT_EQ(width, -1);
        EXPECT_EQ(height, -1);
        EXPECT_TRUE(
            std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0xABABABABu; }));
        m_ticked->WorkTick();
        EXPECT_EQ(m_host->FrameReadyCount(), 3) << "the picture is announced again";
    }
    EXPECT_EQ(GetFrame(kWidth * kHeight, pixels, width, height), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    ExpectViewPicture(pixels, kWidth, kHeight, 0, 0);
    m_ticked->WorkTick();
    EXPECT_EQ(m_host->FrameReadyCount(), 3) << "taken: no more announcements";
}

// Whatever rate the host asks for, and whenever it does, the work thread's beat and the rate the renderer
// is started with are one, so the renderer's pictures and the element's ticks stay on one grid.
TEST_F(RunTimeTest, TickAndRendererKeepOneRateWhateverTheHostSetsAndWhen) {
    auto rendererRate = [&](const std::string& task) {
        double rate = 0;
        EXPECT_TRUE(Eventually([&] {
            for (const pid_t renderer : Renderers()) {
                if (TaskOf(renderer) != task) continue;
                rate = std::stod(SwitchOf(renderer, "--frame-rate="));
                return true;
            }
            return false;
        })) << task;
        return rate;
    };
    const struct {
        double requested;
        double rate;
    } cases[] = {{0.05, 0.1}, {0.1, 0.1}, {29.97, 29.97}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        Fresh();
        Prepare(L"fake:stay", {64, 40});
        ASSERT_EQ(m_runTime->put_FramesPerSecond(c.requested), S_OK);
        m_runTime->Notify(4, 0, 0);
        ASSERT_EQ(InitRunTime(), S_OK);
        EXPECT_EQ(m_ticked->BeatRate(), c.rate);
        EXPECT_EQ(rendererRate("fake:stay"), c.rate);
        ASSERT_EQ(m_runTime->Uninit(), S_OK);
        ASSERT_TRUE(Eventually([&] { return Renderers().empty(); }));
    }

    // A rate set while the thread runs: a renderer started meanwhile keeps the thread's rate, and the
    // next start takes the new one for both.
    Fresh();
    Prepare(L"fake:stay", {64, 40});
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(InitRunTime(), S_OK);
    EXPECT_EQ(m_ticked->BeatRate(), 25);
    EXPECT_EQ(rendererRate("fake:stay"), 25);
    ASSERT_EQ(m_runTime->put_FramesPerSecond(50), S_OK);
    ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(L"fake:stay,again").get()), S_OK);
    m_runTime->Notify(4, 0, 0);
    EXPECT_EQ(rendererRate("fake:stay,again"), 25);
    ASSERT_EQ(m_runTime->Uninit(), S_OK);
    // The renderer at the old rate is killed, and gone once reaped: not to be taken for the next one.
    ASSERT_TRUE(Eventually([&] { return Renderers().empty(); }));
    m_runTime->Notify(4, 0, 0);
    ASSERT_EQ(InitRunTime(), S_OK);
    EXPECT_EQ(m_ticked->BeatRate(), 50);
    EXPECT_EQ(rendererRate("fake:stay,again"), 50);
    ASSERT_EQ(m_runTime->Uninit(), S_OK);
}

}  // namespace
