// What a host's end does to the server, and the server's end to a host: a host that is killed takes its
// elements, their renderers and regions with it at once; a server that is killed leaves its hosts a
// clear answer, never a hang.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "plugin/server/server_module.h"
#include "tests/support/child_process.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"
#include "tests/support/renderer_seen.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::ScopedLocalServer;

using testing_support::RenderersOf;

TEST(RemoteLifetime, AKilledHostTakesItsElementsWithItAndTheServerEndsAfterTheQuietTime) {
    const ScopedLocalServer server;
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    const testing_support::ScopedEnvironmentValue quietTime(server::ServerModule::kQuietTimeVariable, "1000");
    const auto ready = server.Folder() / "ready";
    testing_support::ChildProcess host({REMOTE_HOST_PATH, ready.string(), "fake:alternate"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(ready); }, 30s));
    const pid_t serving = server.ServerPid();
    const auto running = RenderersOf(serving);
    ASSERT_EQ(running.size(), 1U);
    // The region's name may already be gone (it goes once the renderer marks a picture): what counts is
    // that none is left once the host is.

    host.Kill();
    EXPECT_TRUE(Eventually([&] { return testing_support::Gone(running[0].pid); }, 2s));
    for (const std::string& name : {running[0].region, running[0].region + ".lock"})
        EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists("/dev/shm/" + name); }, 2s)) << name;
    // Nothing holds the server any more: it leaves after its quiet time, and its endpoint with it.
    EXPECT_TRUE(Eventually([&] { return testing_support::Gone(serving); }, 20s));
    EXPECT_FALSE(std::filesystem::exists(server.Endpoint()));
}

TEST(RemoteLifetime, AHostThatHangsInItsCallbackStallsOnlyItsOwnElement) {
    const ScopedLocalServer server;
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    const auto hungReady = server.Folder() / "hung", liveReady = server.Folder() / "live";
    testing_support::ChildProcess hung({REMOTE_HOST_PATH, hungReady.string(), "fake:alternate", "hang"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(hungReady); }, 30s));
    // The hung host's element waits in its FrameReady for good; another host's element lives on.
    testing_support::ChildProcess live({REMOTE_HOST_PATH, liveReady.string(), "fake:alternate"});
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(liveReady); }, 30s));
    const pid_t serving = server.ServerPid();
    const auto running = RenderersOf(serving);
    EXPECT_EQ(running.size(), 2U);
    // Even the element whose host hung in its callback goes with its host, and leaves nothing.
    hung.Kill();
    live.Kill();
    for (const testing_support::RendererSeen& renderer : running) {
        EXPECT_TRUE(Eventually([&] { return testing_support::Gone(renderer.pid); }, 5s)) << renderer.pid;
        for (const std::string& name : {renderer.region, renderer.region + ".lock"})
            EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists("/dev/shm/" + name); }, 5s)) << name;
    }
}

TEST(RemoteLifetime, AServerLockOfAHostHoldsTheServerUntilItIsGivenBack) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        const ScopedLocalServer server;
        const testing_support::ScopedEnvironmentValue quietTime(server::ServerModule::kQuietTimeVariable,
                                                                "1000");
        com::ComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(CLSID_VqTMExtRTPlugIn, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                   factory.PutVoid()),
                  S_OK);
        // A stray unlock is refused: it could end the server under another host's elements.
        EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
        ASSERT_EQ(factory->LockServer(TRUE), S_OK);
        const pid_t serving = server.ServerPid();
        ASSERT_GT(serving, 0);
        // Past the quiet time and the pause after it that would end a server nobody holds.
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(server.ServerPid(), serving);
        ASSERT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_TRUE(Eventually([&] { return testing_support::Gone(serving); }, 20s));
    }
    CoUninitialize();
}

TEST(RemoteLifetime, AHostWhoseServerWasKilledGetsTheDisconnectionCode) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        const ScopedLocalServer server;
        com::ComPtr<IVqExternalTitle> title;
        ASSERT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   title.PutVoid()),
                  S_OK);
        com::ComPtr<IVqTitleRunTime> runTime;
        ASSERT_EQ(title.As(runTime), S_OK);
        const pid_t serving = server.ServerPid();
        ASSERT_GT(serving, 0);
        kill(serving, SIGKILL);
        ASSERT_TRUE(Eventually([&] { return testing_support::Gone(serving); }, 5s));

        BSTR name = nullptr;
        EXPECT_EQ(title->get_Name(&name), RPC_E_DISCONNECTED);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(runTime->Notify(4, 0, 0), RPC_E_DISCONNECTED);

        // The next activation starts a new server.
        com::ComPtr<IVqExternalTitle> again;
        EXPECT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   again.PutVoid()),
                  S_OK);
        EXPECT_NE(server.ServerPid(), serving);
    }
    CoUninitialize();
}

}  // namespace
