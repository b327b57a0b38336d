// The server's door for hosts: it stays open through a shortage of descriptors, keeping hosts queued
// until it can take them, and once closed it refuses newcomers and lets go of those still queued, so that
// no host waits at a door nobody watches.

#include "platform/dbus/endpoint.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/apartment.h"
#include "tests/support/child_process.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The targets of a process's descriptors that are sockets ("socket:[inode]").
std::multiset<std::string> Sockets(pid_t pid) {
    std::multiset<std::string> found;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:")) found.insert(target);
    }
    return found;
}

// Whether thread `tid` of this process waits in poll().
bool WaitsInPoll(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_poll || number == SYS_ppoll;
}

// Whether every thread of `pid` sleeps: a thread just made, that has yet to run, does not.
bool AllThreadsSleep(pid_t pid) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = Contents(task.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] != 'S') return false;
    }
    return !error;
}

// Voluntary context switches of all threads of `pid`: a sleeping thread that wakes adds one.
long VoluntarySwitches(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(EndpointListener, AClosedListenerRefusesLateConnectsAndResetsQueuedOnes) {
    for (const bool acceptorWaits : {false, true}) {
        SCOPED_TRACE(acceptorWaits ? "an acceptor waits in Accept" : "nobody accepts");
        const std::filesystem::path folder = testing_support::MakePrivateFolder("quenvar-endpoint");
        const std::filesystem::path path = folder / "endpoint";
        // A second name of the same socket outlives the path that Close removes: it reaches the socket
        // itself, as a host that found the path just before does.
        const std::filesystem::path alias = folder / "alias";
        const std::multiset<std::string> before = Sockets(getpid());
        platform::dbus::EndpointListener listener;
        ASSERT_EQ(listener.Listen(path), platform::dbus::EndpointListener::Outcome::kListening);
        std::multiset<std::string> listening = Sockets(getpid());
        for (const std::string& old : before) listening.erase(listening.find(old));
        ASSERT_EQ(listening.size(), 1U);
        ASSERT_EQ(link(path.c_str(), alias.c_str()), 0);

        platform::UniqueFd queued;
        std::promise<pid_t> acceptorId;
        std::thread acceptor;
        if (acceptorWaits) {
            acceptor = std::thread([&] {
                acceptorId.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
                EXPECT_FALSE(listener.Accept());
            });
            const pid_t tid = acceptorId.get_future().get();
            ASSERT_TRUE(Eventually([&] { return WaitsInPoll(tid); }, 10s));
        } else {
            queued = platform::dbus::ConnectEndpoint(path);
            ASSERT_TRUE(queued);
        }

        listener.Close();
        if (acceptor.joinable()) acceptor.join();
        EXPECT_FALSE(std::filesystem::exists(path));
        const platform::UniqueFd late = platform::dbus::ConnectEndpoint(alias);
        const int lateError = errno;
        EXPECT_FALSE(late);
        EXPECT_EQ(lateError, ECONNREFUSED);
        if (queued) {
            char byte = 0;
            const ssize_t got = recv(queued.Get(), &byte, 1, 0);
            const int queuedError = errno;
            EXPECT_EQ(got, -1);
            EXPECT_EQ(queuedError, ECONNRESET);
        }
        // Closed, not only shut: nothing of the listening socket is left in the process.
        EXPECT_EQ(Sockets(getpid()).count(*listening.begin()), 0U);
        std::filesystem::remove_all(folder);
    }
}

using testing_support::Apartment;

TEST(RemoteEndpoint, AServerOutOfDescriptorsKeepsTheHostWaitingSaysSoOnceAndServesItLater) {
    const Apartment apartment;
    const testing_support::ScopedLocalServer server;
    // A server for hosts writes to its log.
    const std::filesystem::path errors = server.Log();
    testing_support::ChildProcess quenvar({QUENVAR_PATH, "-Embedding"});
    ASSERT_TRUE(Eventually([&] { return server.ServerPid() == quenvar.Pid(); }, 10s));
    // No connection may be in the making when the descriptors run out: the probes above are queued
    // before this last one, which the server closes once it has taken it and found it said nothing; and
    // their descriptors are gone once only the listening socket is left.
    const platform::UniqueFd last = platform::dbus::ConnectEndpoint(server.Endpoint());
    ASSERT_TRUE(last);
    ASSERT_EQ(shutdown(last.Get(), SHUT_WR), 0);
    char byte = 0;
    ASSERT_EQ(recv(last.Get(), &byte, 1, 0), 0);
    ASSERT_TRUE(Eventually([&] { return Sockets(quenvar.Pid()).size() == 1; }, 10s));
    // Nor may a thread still be on its way to its first wait (a sanitizer's checks there need a
    // descriptor).
    ASSERT_TRUE(Eventually([&] { return AllThreadsSleep(quenvar.Pid()); }, 10s));

    // Above standard input, output and error, no descriptor can be made any more.
    rlimit normal{};
    ASSERT_EQ(prlimit(quenvar.Pid(), RLIMIT_NOFILE, nullptr, &normal), 0);
    const rlimit starved{3, normal.rlim_max};
    ASSERT_EQ(prlimit(quenvar.Pid(), RLIMIT_NOFILE, &starved, nullptr), 0);

    std::atomic<bool> answered = false;
    auto host = std::async(std::launch::async, [&] {
        const Apartment hostApartment;
        com::ComPtr<IVqExternalTitle> title;
        const HRESULT hr = CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER,
                                            IID_IVqExternalTitle, title.PutVoid());
        answered = true;
        return std::make_pair(hr, std::move(title));
    });
    ASSERT_TRUE(
        Eventually([&] { return Contents(errors).find("takes no host for now") != std::string::npos; }, 10s))
        << Contents(errors);
    // It keeps trying (each pause is a sleep of its own) without saying so again.
    const long switches = VoluntarySwitches(quenvar.Pid());
    ASSERT_TRUE(Eventually([&] { return VoluntarySwitches(quenvar.Pid()) >= switches + 5; }, 10s))
        << Contents(errors);
    EXPECT_FALSE(answered);

    ASSERT_EQ(prlimit(quenvar.Pid(), RLIMIT_NOFILE, &normal, nullptr), 0);
    auto [hr, title] = host.get();
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(title->put_Name(com::MakeBstr(L"served after all").get()), S_OK);
    EXPECT_EQ(server.ServerPid(), quenvar.Pid());
    const std::string said = Contents(errors);
    EXPECT_EQ(Count(said, "Quenvar: "), 1U) << said;
    EXPECT_EQ(Count(said, "takes no host for now (Too many open files)"), 1U) << said;
}

}  // namespace
