// What a host sees of its server: a server that is killed or stopped is noticed and said in one line, a
// killed one is replaced and the host's pictures come back by themselves, a stopped one never holds the
// host for ever, and each host hears the lines of its own element and of no other.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/renderer_command_line.h"
#include "host/titlehost/host_options.h"
#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/stopped_process.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::ScopedEnvironmentValue;
using testing_support::ScopedLocalServer;
using testing_support::Titlehost;

bool Says(const Titlehost& host, const std::string& text) {
    return host.Err().find(text) != std::string::npos;
}

// The pictures pulled as the last progress line before `upTo` in the host's standard error says.
long PulledBefore(const std::string& err, std::size_t upTo) {
    const std::size_t at = err.rfind("  pulled ", upTo);
    return at == std::string::npos ? -1 : std::stol(err.substr(at + 9));
}

// The live renderers of the server, by their ids.
std::vector<pid_t> RenderersOf(pid_t server) {
    std::vector<pid_t> pids;
    for (const testing_support::RendererSeen& renderer : testing_support::RenderersOf(server))
        pids.push_back(renderer.pid);
    return pids;
}

// The "--engine=" switch of the renderer of the server, once it runs one.
std::string EngineOfTheRendererOf(pid_t server) {
    const std::optional<testing_support::RendererSeen> renderer = testing_support::WaitForRenderer(server);
    return renderer ? frame::SwitchValue(testing_support::CommandLine(renderer->pid), "engine") : "(none)";
}

class HostRecovery : public testing::Test {
protected:
    const ScopedLocalServer m_server;
    const ScopedEnvironmentValue m_renderer{"QUENVAR_RENDERER", FAKE_RENDERER_PATH};
};

// The engine the host asked for (a setting of the element's, like the others) also goes to the renderer
// of the element made anew.
TEST_F(HostRecovery, AHostWhoseServerIsKilledSaysSoOnceAndGetsItsPicturesBack) {
    Titlehost host({"fake:alternate", "--size", "64x36", "--fps", "25", "--engine", "qtwebengine"});
    ASSERT_TRUE(Eventually([&] { return PulledBefore(host.Err(), std::string::npos) > 0; }, 30s))
        << host.Err();
    const pid_t first = m_server.ServerPid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(EngineOfTheRendererOf(first), "qtwebengine");

    kill(first, SIGKILL);
    // Seen within a couple of ticks of the connection's end, not after a call's deadline.
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return Says(host, "has gone"); }, 5s)) << host.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
    ASSERT_TRUE(Eventually([&] { return Says(host, "runs again"); }, 20s)) << host.Err();
    const pid_t second = m_server.ServerPid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(EngineOfTheRendererOf(second), "qtwebengine");

    // New pictures after the return, on the clock that never stopped.
    const std::size_t back = host.Err().find("runs again");
    const long before = PulledBefore(host.Err(), back);
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string err = host.Err();
            return err.find("  pulled ", back) != std::string::npos &&
                   PulledBefore(err, std::string::npos) >= before + 10;
        },
        10s))
        << host.Err();
    host.Signal(SIGINT);
    EXPECT_EQ(host.Wait(), host::kExitOk) << host.Err();
    const std::string err = host.Err();
    // One line for the loss, one for the return, nothing else but progress.
    std::size_t notices = 0;
    for (std::size_t at = 0; (at = err.find("titlehost: ", at)) != std::string::npos; ++at)
        if (err.compare(at, 20, "titlehost: announced") != 0) ++notices;
    EXPECT_EQ(notices, 2U) << err;
}

TEST_F(HostRecovery, AStoppedServerIsSaidAndNeverHoldsAHost) {
    Titlehost running({"fake:alternate", "--size", "64x36", "--seconds", "14", "-q"});
    ASSERT_TRUE(Eventually([&] { return m_server.ServerPid() > 0; }, 30s)) << running.Err();
    const pid_t server = m_server.ServerPid();
    ASSERT_TRUE(Eventually([&] { return !RenderersOf(server).empty(); }, 30s));
    const testing_support::StoppedProcess stopped(server);
    ASSERT_TRUE(stopped.Stopped());

    // A new host against the stopped server ends with one clear line, well within 15 s.
    const auto start = std::chrono::steady_clock::now();
    Titlehost late({"fake:alternate", "--size", "64x36", "--seconds", "3", "-q"});
    EXPECT_EQ(late.Wait(), host::kExitSourceFailed) << late.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    const std::string lateErr = late.Err();
    EXPECT_NE(lateErr.find("does not answer"), std::string::npos) << lateErr;
    EXPECT_EQ(std::count(lateErr.begin(), lateErr.end(), '\n'), 1) << lateErr;

    // The running host hears it within its checks, keeps its clock, and ends on time with the failure.
    EXPECT_TRUE(Eventually([&] { return Says(running, "does not answer"); }, 8s)) << running.Err();
    EXPECT_EQ(running.Wait(), host::kExitSourceFailed) << running.Err();
    EXPECT_NE(running.Err().find("did not run again before the end"), std::string::npos) << running.Err();
    kill(server, SIGKILL);
}

TEST_F(HostRecovery, EachHostHearsTheLinesOfItsOwnElementOnlyAndOnce) {
    // The first host starts the server, which writes to a log of its own.
    Titlehost first({"fake:alternate", "--size", "64x36", "-q"});
    ASSERT_TRUE(Eventually([&] { return m_server.ServerPid() > 0; }, 30s)) << first.Err();
    const pid_t server = m_server.ServerPid();
    ASSERT_TRUE(Eventually([&] { return RenderersOf(server).size() == 1; }, 30s));
    const pid_t firstRenderer = RenderersOf(server)[0];

    Titlehost second({"fake:alternate", "--size", "64x36", "-q"});
    ASSERT_TRUE(Eventually([&] { return RenderersOf(server).size() == 2; }, 30s));
    pid_t secondRenderer = -1;
    for (const pid_t renderer : RenderersOf(server))
        if (renderer != firstRenderer) secondRenderer = renderer;
    ASSERT_GT(secondRenderer, 0);

    kill(secondRenderer, SIGKILL);
    EXPECT_TRUE(
        Eventually([&] { return Says(second, "titlehost: element: ") && Says(second, "signal 9"); }, 5s))
        << second.Err();
    // The element is started again, and the other host was told nothing of it, nor does the server's
    // own copy of the line reach either host.
    EXPECT_TRUE(Eventually([&] { return RenderersOf(server).size() == 2; }, 10s));
    EXPECT_EQ(first.Err(), "");
    const std::string said = second.Err();
    EXPECT_EQ(said.find("TitleError"), said.rfind("TitleError")) << said;
    EXPECT_NE(testing_support::ReadFile(m_server.Log()).find("signal 9"), std::string::npos);

    // The renderer started again has a fresh region, whose names stay until it marks a picture: the
    // hosts end before the server is killed with the test, so that the server releases it.
    std::vector<std::string> names;
    for (const pid_t renderer : RenderersOf(server))
        for (const std::string& argument : testing_support::CommandLine(renderer))
            if (argument.starts_with("--regionname=")) {
                names.push_back(argument.substr(13));
                names.push_back(argument.substr(13) + ".lock");
            }
    first.Signal(SIGKILL);
    second.Signal(SIGKILL);
    EXPECT_TRUE(Eventually([&] { return RenderersOf(server).empty(); }, 5s));
    for (const std::string& name : names)
        EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists("/dev/shm/" + name); }, 5s)) << name;
}

// Whoever listens at the endpoint is asked for the host's objects and gets the host's calls: a listener of
// another user is not used, whatever it would answer.
TEST(HostTrust, AServerOfAnotherUserIsRefusedBeforeAnyCall) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to listen as another user";
    const ScopedLocalServer server;
    std::filesystem::create_directories(server.Endpoint().parent_path());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t impostor = fork();
    if (impostor == 0) {
        // Bound by root in the user's folder, then listening as nobody: its peers see nobody.
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server.Endpoint().c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0 || listen(listener, 8) != 0)
            _exit(1);
        [[maybe_unused]] const auto written = write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    // Our copy of the write end goes first, so that an impostor that fails ends the read instead of
    // leaving it waiting.
    close(ready[1]);
    char byte = 0;
    const ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    if (got != 1) waitpid(impostor, nullptr, 0);
    ASSERT_EQ(got, 1) << "the impostor could not listen";

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        com::ComPtr<IVqExternalTitle> title;
        EXPECT_EQ(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                   title.PutVoid()),
                  E_ACCESSDENIED);
        EXPECT_FALSE(title);
    }
    CoUninitialize();
    // Nothing was started in its place either.
    EXPECT_TRUE(server.Servers().empty());
    kill(impostor, SIGKILL);
    waitpid(impostor, nullptr, 0);
}

}  // namespace
