// The server's lifetime: serving through the class table until the quiet time after the last release,
// and the shutdown monitor's rules on their own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "plugin/server/server_main.h"
#include "plugin/server/server_module.h"
#include "plugin/server/shutdown_monitor.h"
#include "tests/support/local_server.h"

namespace {

// Servers of these tests listen in a runtime folder of their own, so they never meet another server
// of the same user (a test of another binary, or a server the user runs).
const testing_support::ScopedLocalServer kPrivateRuntime(nullptr);

using namespace std::chrono_literals;

// The test's thread as a client in the multithreaded apartment, before and after the server's run.
class ClientApartment {
public:
    ClientApartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ClientApartment() { CoUninitialize(); }
    ClientApartment(const ClientApartment&) = delete;
    ClientApartment& operator=(const ClientApartment&) = delete;
};

HRESULT ClassReachable() {
    com::ComPtr<IClassFactory> factory;
    return CoGetClassObject(CLSID_VqTMExtRTPlugIn, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                            factory.PutVoid());
}

bool WaitForClass() {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (ClassReachable() == S_OK) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// What a client's activation does: an element through the class table, then its release.
HRESULT CreateAndReleaseElement() {
    com::ComPtr<IVqExternalTitle> element;
    return CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                            element.PutVoid());
}

// The entry on a thread of its own, as the process's main thread would run it.
class ServerThread {
public:
    explicit ServerThread(std::wstring commandLine)
        : m_run(std::async(std::launch::async, [line = std::move(commandLine)] {
              server::ServerStart start;
              start.commandLine = line;
              start.module = "/opt/quenvar/Quenvar";
              return server::ServerMain(start);
          })) {}

    // A test that stopped early leaves the server serving: one more element's release lets it end.
    ~ServerThread() {
        if (m_run.valid() && !EndsWithin(0ms)) CreateAndReleaseElement();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    bool EndsWithin(std::chrono::milliseconds time) {
        return m_run.wait_for(time) == std::future_status::ready;
    }
    int ExitCode() { return m_run.get(); }

private:
    std::future<int> m_run;
};

TEST(ServerLifetime, EmbeddedServerEndsAQuietTimeAfterTheLastRelease) {
    const ClientApartment apartment;
    const testing_support::ScopedEnvironmentValue quietTime(server::ServerModule::kQuietTimeVariable, "3000");
    ServerThread server(L"\"/opt/quenvar/Quenvar\" -Embedding");
    ASSERT_TRUE(WaitForClass());
    ASSERT_EQ(CreateAndReleaseElement(), S_OK);
    // Halfway through the 3 s quiet time another element comes and goes: the quiet time starts again.
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(CreateAndReleaseElement(), S_OK);
    // Half a second past the end of the first quiet time, a second before the end of the second.
    std::this_thread::sleep_for(2000ms);
    EXPECT_EQ(ClassReachable(), S_OK);
    EXPECT_FALSE(server.EndsWithin(0ms));

    ASSERT_TRUE(server.EndsWithin(20s));
    EXPECT_EQ(server.ExitCode(), 0);
    EXPECT_EQ(ClassReachable(), REGDB_E_CLASSNOTREG);
}

TEST(ServerLifetime, StartedByHandWithoutADisplayItLeavesWithZero) {
    const ClientApartment apartment;
    const testing_support::ScopedEnvironmentValue noX("DISPLAY", std::nullopt);
    const testing_support::ScopedEnvironmentValue noWayland("WAYLAND_DISPLAY", std::nullopt);
    const testing_support::ScopedEnvironmentValue noPlatform("QT_QPA_PLATFORM", std::nullopt);
    ServerThread server(L"\"/opt/quenvar/Quenvar\"");
    ASSERT_TRUE(server.EndsWithin(20s));
    EXPECT_EQ(server.ExitCode(), 0);
    EXPECT_EQ(ClassReachable(), REGDB_E_CLASSNOTREG);
}

TEST(ShutdownMonitor, AnActivationBeforeTheSuspensionKeepsTheProcessUntilItsRelease) {
    server::ServerModule module;
    module.SetIdleTimeout(10);
    std::atomic<int> suspensions{0};
    platform::Event quit(platform::EventReset::kManual);
    server::ShutdownMonitor monitor(
        module,
        [&] {
            // An element created between the end of the quiet time and the suspension.
            if (++suspensions == 1) module.Lock();
        },
        [&] { quit.Set(); });

    module.Lock();
    module.Unlock();
    for (auto end = std::chrono::steady_clock::now() + 10s;
         suspensions == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(suspensions, 1);
    EXPECT_FALSE(quit.Wait(50ms)) << "the process ended under a live element";

    module.Unlock();
    EXPECT_TRUE(quit.Wait(10s));
    EXPECT_EQ(suspensions, 2);
}

TEST(ShutdownMonitor, AMonitorStoppedDuringTheQuietTimeCallsNothing) {
    server::ServerModule module;
    module.SetIdleTimeout(60000);  // far longer than the test takes, however slow the machine
    std::atomic<bool> called{false};
    {
        server::ShutdownMonitor monitor(
            module, [&] { called = true; }, [&] { called = true; });
        module.Lock();
        module.Unlock();
        // The monitor clears the activity as its quiet time begins: it is then waiting that time out.
        for (auto end = std::chrono::steady_clock::now() + 10s;
             module.Activity() && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(module.Activity());
    }
    EXPECT_FALSE(called);
}

}  // namespace
