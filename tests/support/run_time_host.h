#pragma once

// A host that drives the element's run time: a callback that counts what the element tells it (and can be
// made to keep the element's thread waiting), the host's named event, the fake renderer in place of the
// real one, and a way to see the renderer and its region from outside.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/com/guid.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/renderer_program.h"
#include "tests/support/element_host.h"
#include "tests/support/processes.h"
#include "tests/support/renderer_seen.h"

namespace testing_support {

class RecordingCallBack final : public com::ComObject<RecordingCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG area) override {
        std::lock_guard lock(m_mutex);
        if (area == -1) ++m_invalidations;
        return S_OK;
    }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override {
        std::unique_lock lock(m_mutex);
        ++m_frameReady;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holding; });
        return S_OK;
    }

    int FrameReadyCount() {
        std::lock_guard lock(m_mutex);
        return m_frameReady;
    }
    int InvalidateCount() {
        std::lock_guard lock(m_mutex);
        return m_invalidations;
    }
    bool WaitForFrameReady(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_frameReady >= count; });
    }
    // While held, FrameReady does not return: the element's thread is stuck in the host.
    void Hold(bool holding) {
        std::lock_guard lock(m_mutex);
        m_holding = holding;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_frameReady = 0;
    int m_invalidations = 0;
    bool m_holding = false;
};

// The element with its tick in the test's hands: WorkTick is called by the test instead of a thread.
class TickedElement : public element::CVqTMExtRTPlugIn {
public:
    using CVqTMExtRTPlugIn::WorkTick;

    // Run once, in the middle of the next launch: just after it has read the task, with the element's
    // lock held.
    std::function<void()> duringLaunch;
    HRESULT GetTask(std::wstring& task) override {
        const HRESULT hr = CVqTMExtRTPlugIn::GetTask(task);
        if (const auto hook = std::exchange(duringLaunch, nullptr)) hook();
        return hr;
    }

    // When the run-time Init starts the work thread after all: the rate its beat is made for.
    void WorkLoop(double picturesPerSecond, WorkLink& link) override {
        {
            std::lock_guard lock(m_beatMutex);
            m_beatRate = picturesPerSecond;
            m_beatChanged.notify_all();
        }
        CVqTMExtRTPlugIn::WorkLoop(picturesPerSecond, link);
    }
    // The rate of the work thread's beat once it runs, or 0 when none was started within 10 s.
    double BeatRate() {
        std::unique_lock lock(m_beatMutex);
        m_beatChanged.wait_for(lock, std::chrono::seconds(10), [this] { return m_beatRate != 0; });
        return std::exchange(m_beatRate, 0);
    }

private:
    std::mutex m_beatMutex;
    std::condition_variable m_beatChanged;
    double m_beatRate = 0;  // m_beatMutex; taken by BeatRate
};

// A bound element, the host's event, the fake renderer.
class RunTimeTest : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        setenv(plugin::link::kRendererVariable, FAKE_RENDERER_PATH, 1);
        Fresh();
    }
    void TearDown() override {
        Drop();
        unsetenv(plugin::link::kRendererVariable);
        EXPECT_TRUE(NothingLeft()) << "a renderer outlived its element";
    }

    // A new bound element in place of the current one. Most tests tick it themselves; the thread's tests
    // use the class object's element (threaded = true), as a host does.
    void Fresh(bool threaded = false) {
        Drop();
        // The renderers of the last element are killed but may not be reaped yet.
        ASSERT_TRUE(NothingLeft());
        if (threaded) {
            m_title = CreateElement();
        } else {
            m_ticked = com::MakeComObject<TickedElement>();
            ASSERT_EQ(m_ticked->FinalConstruct(), S_OK);
            m_title = com::ComPtr<IVqExternalTitle>(m_ticked.Get());
        }
        ASSERT_EQ(m_title->Init(SIZE{2, 2}, m_host.Get(), TRUE, kLanguageEnglishUS), S_OK);
        ASSERT_EQ(m_title.As(m_runTime), S_OK);
        ASSERT_EQ(m_title.As(m_video), S_OK);
    }
    void Drop() {
        m_video.Reset();
        m_runTime.Reset();
        m_ticked.Reset();
        m_title.Reset();
    }

    // Ticks until the host has had `count` FrameReady calls in all.
    bool TickUntilFrameReady(int count) {
        return testing_support::Eventually([&] {
            m_ticked->WorkTick();
            return m_host->FrameReadyCount() >= count;
        });
    }

    // Task, size and crops, then a start request.
    // Task and size; crops top, bottom, left, right.
    void Prepare(const wchar_t* task, SIZE size, std::array<LONG, 4> crops = {}) {
        ASSERT_EQ(m_runTime->put_Task(com::MakeBstr(task).get()), S_OK);
        ASSERT_EQ(m_title->put_Size(size), S_OK);
        for (LONG index = 0; index < 4; ++index)
            ASSERT_EQ(SetProperty(kPropertyTopCrop + index, crops[static_cast<std::size_t>(index)]), S_OK);
    }
    HRESULT SetProperty(LONG index, LONG value) {
        return m_title->SetPropertyValue(index, com::Variant(value));
    }
    HRESULT InitRunTime() { return m_runTime->Init(com::MakeBstr(m_eventName).get()); }

    LONG GetFrame(LONG capacity, std::vector<std::uint32_t>& pixels, LONG& width, LONG& height) {
        pixels.resize(static_cast<std::size_t>(std::max(capacity, 1)));
        LONG alpha = 0, flag = 0;
        const HRESULT hr = m_video->GetFrame(capacity, &width, &height, &alpha, &flag,
                                             reinterpret_cast<BYTE*>(pixels.data()));
        EXPECT_EQ(alpha, 255);
        EXPECT_EQ(flag, 1);
        return hr;
    }

    // The renderers this process runs (zombies aside).
    static std::vector<pid_t> Renderers() {
        std::vector<pid_t> live;
        for (const RendererSeen& renderer : RenderersOf(getpid())) live.push_back(renderer.pid);
        return live;
    }
    static std::string RegionOf(pid_t renderer) { return SwitchOf(renderer, "--regionname="); }
    static std::string TaskOf(pid_t renderer) { return SwitchOf(renderer, "--url="); }
    static std::string SwitchOf(pid_t renderer, std::string_view prefix) {
        for (const std::string& argument : testing_support::CommandLine(renderer))
            if (argument.starts_with(prefix)) return argument.substr(prefix.size());
        return {};
    }
    static bool RegionExists(const std::string& name) {
        return std::filesystem::exists("/dev/shm/" + name) ||
               std::filesystem::exists("/dev/shm/" + name + ".lock");
    }
    // The names go at the renderer's first picture, the memory only when the element lets the region go:
    // whether either is still there.
    static bool RegionHeld(const std::string& name) {
        if (RegionExists(name)) return true;
        const std::string path = std::string("/dev/shm/").append(name);
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(path) != std::string::npos) return true;
        return false;
    }
    static bool NothingLeft() {
        return testing_support::Eventually([] { return testing_support::ChildrenOf(getpid()).empty(); });
    }

    // Property indexes in the element's list.
    static constexpr LONG kPropertyHFilter = 0;
    static constexpr LONG kPropertyVFilter = 1;
    static constexpr LONG kPropertyAutoStart = 2;
    static constexpr LONG kPropertyTopCrop = 3;

    // Unique beyond the process: a test process killed before it removed its event leaves the name to a
    // later one that may get the same process id.
    std::wstring m_eventName =
        L"quenvar-test-host-" + std::to_wstring(getpid()) + L"-" + com::GuidToString(com::NewGuid());
    platform::NamedEvent m_event = platform::NamedEvent::Create(platform::ToUtf8(m_eventName));
    com::ComPtr<RecordingCallBack> m_host = com::MakeComObject<RecordingCallBack>();
    com::ComPtr<TickedElement> m_ticked;
    com::ComPtr<IVqTitleRunTime> m_runTime;
    com::ComPtr<IVqTitleVideoSource> m_video;
};

}  // namespace testing_support
