// What a server serving a host in another process leaves when it is ended from outside: a stop signal
// ends it in order, with the status a shell gives a program that the signal killed, and takes its
// elements' renderers, their regions' names and its endpoint with it; a renderer that is killed alone
// takes its region's names with it, and the element starts another.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/child_process.h"
#include "tests/support/element_host.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"
#include "tests/support/renderer_seen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::RendererSeen;

std::string ReadLog(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool NamesLeft(const RendererSeen& renderer) {
    return std::filesystem::exists("/dev/shm/" + renderer.region) ||
           std::filesystem::exists("/dev/shm/" + renderer.region + ".lock");
}

// One element of a host in this process, on the server the test started, running `task`.
class RemoteElement {
public:
    explicit RemoteElement(const wchar_t* task) {
        m_made = CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                  m_title.PutVoid());
        if (FAILED(m_made)) return;
        const auto callBack = com::MakeComObject<testing_support::FakeCallBack>();
        m_made = m_title->Init(SIZE{2, 2}, callBack.Get(), TRUE, 0x0409);
        if (SUCCEEDED(m_made)) m_made = m_title->put_Size(SIZE{64, 36});
        if (SUCCEEDED(m_made)) m_made = m_title.As(m_runTime);
        if (SUCCEEDED(m_made)) m_made = m_runTime->put_Task(com::MakeBstr(task).get());
        if (SUCCEEDED(m_made)) m_made = m_runTime->Init(com::MakeBstr(platform::FromUtf8(m_eventName)).get());
        if (SUCCEEDED(m_made)) m_made = m_runTime->Notify(4, 0, 0);
    }
    HRESULT Made() const { return m_made; }

private:
    const std::string m_eventName = "signal-end-" + std::to_string(getpid());
    const platform::NamedEvent m_event = platform::NamedEvent::Create(m_eventName);
    com::ComPtr<IVqExternalTitle> m_title;
    com::ComPtr<IVqTitleRunTime> m_runTime;
    HRESULT m_made = E_FAIL;
};

// The server as this test's child, so that its exit status can be seen, on the private folder.
class ServerEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Eventually([&] { return m_local.ServerPid() == m_server.Pid(); }, 30s));
    }
    // Ended in order, so that the region of a renderer it still runs goes too.
    void TearDown() override {
        m_server.Signal(SIGTERM);
        m_server.WaitForExit(5s);
        CoUninitialize();
    }

    const HRESULT m_joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const testing_support::ScopedLocalServer m_local;
    const testing_support::ScopedEnvironmentValue m_renderer{"QUENVAR_RENDERER", FAKE_RENDERER_PATH};
    testing_support::ChildProcess m_server{{QUENVAR_PATH, "-Embedding"}};
};

struct Ending {
    int signal;
    // What the renderer is doing when the signal comes: still starting (the region is the server's alone),
    // or painting nothing into the region it has open.
    const wchar_t* task;
};

class ServerEndBySignal : public ServerEnd, public testing::WithParamInterface<Ending> {};

TEST_P(ServerEndBySignal, LeavesNoRendererRegionOrEndpoint) {
    const Ending ending = GetParam();
    const RemoteElement element(ending.task);
    ASSERT_EQ(element.Made(), S_OK);
    const std::optional<RendererSeen> renderer = testing_support::WaitForRenderer(m_server.Pid());
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(NamesLeft(*renderer)) << "no picture was marked: the names are still there to be taken";

    m_server.Signal(ending.signal);
    // With the status a shell gives a program the signal killed, in order: the line says so (a server
    // that the watchdog had to end would not write it).
    EXPECT_EQ(m_server.WaitForExit(5s), 128 + ending.signal);
    EXPECT_NE(ReadLog(m_local.Log()).find("ended by signal"), std::string::npos);
    EXPECT_TRUE(testing_support::RendererEnded(*renderer));
    EXPECT_FALSE(NamesLeft(*renderer)) << renderer->region;
    EXPECT_FALSE(std::filesystem::exists(m_local.Endpoint()));
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerEndBySignal,
                         testing::Values(Ending{SIGTERM, L"fake:idle"}, Ending{SIGINT, L"fake:idle"},
                                         Ending{SIGHUP, L"fake:idle"},
                                         Ending{SIGTERM, L"fake:paints=0,stay"}),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) +
                                    (std::wstring(info.param.task).find(L"idle") != std::wstring::npos
                                         ? "WhileTheRendererStarts"
                                         : "WhileTheRendererRuns");
                         });

TEST_F(ServerEnd, ARendererKilledAloneTakesItsRegionsNamesAndAnotherStarts) {
    const RemoteElement element(L"fake:paints=0,stay");
    ASSERT_EQ(element.Made(), S_OK);
    const std::optional<RendererSeen> renderer = testing_support::WaitForRenderer(m_server.Pid());
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(NamesLeft(*renderer));
    kill(renderer->pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return !NamesLeft(*renderer); }, 5s)) << renderer->region;
    EXPECT_TRUE(Eventually(
        [&] {
            const std::vector<RendererSeen> now = testing_support::RenderersOf(m_server.Pid());
            return now.size() == 1 && now[0].pid != renderer->pid;
        },
        10s));
}

}  // namespace
