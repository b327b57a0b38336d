// Reaching the server from a host's process: activation starts the registered server or finds the one
// that runs, hosts share it, and every way activation can fail has its own code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/apartment.h"
#include "tests/support/child_process.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::ScopedLocalServer;

using testing_support::Apartment;

// Only CLSCTX_LOCAL_SERVER is asked for, so an element made inside this process cannot stand in
// for the server's. The calling thread must have entered an apartment; on failure the activation's
// code is passed on as it is.
HRESULT CreateRemoteElement(com::ComPtr<IVqExternalTitle>& title) {
    return CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                            title.PutVoid());
}

TEST(Activation, StartsTheRegisteredServerOnceAndSharesIt) {
    const Apartment apartment;
    const ScopedLocalServer server;
    // Registering alone starts no process: the first CoCreateInstance below does.
    EXPECT_EQ(server.ServerPid(), -1);

    com::ComPtr<IVqExternalTitle> first, second;
    ASSERT_EQ(CreateRemoteElement(first), S_OK);
    const pid_t serving = server.ServerPid();
    ASSERT_GT(serving, 0);
    EXPECT_NE(serving, getpid());
    ASSERT_EQ(CreateRemoteElement(second), S_OK);
    EXPECT_EQ(server.ServerPid(), serving);
    // ServerPid gives the one that serves, Servers the list of processes. Checking both catches a
    // second server that was started but does not answer.
    EXPECT_EQ(server.Servers(), std::vector<pid_t>{serving});

    // Two objects, each the server's: a name given to one is not the other's.
    ASSERT_EQ(first->put_Name(com::MakeBstr(L"first").get()), S_OK);
    // The second element was not named, so it still answers with its default name. The string
    // belongs to the caller, who frees it.
    BSTR name = nullptr;
    ASSERT_EQ(second->get_Name(&name), S_OK);
    EXPECT_EQ(com::BstrView(name), L"Doz2");
    SysFreeString(name);
}

// This process makes no activation of its own and so enters no apartment; the three child
// processes are the hosts.
TEST(Activation, HostsThatActivateAtOnceShareOneServer) {
    const ScopedLocalServer server;
    // Set before the hosts start, since a child process copies its environment at its start, and
    // so does a server that one of them launches.
    const testing_support::ScopedEnvironmentValue renderer("QUENVAR_RENDERER", FAKE_RENDERER_PATH);
    std::vector<std::unique_ptr<testing_support::ChildProcess>> hosts;
    std::vector<std::filesystem::path> ready;
    for (int k = 0; k < 3; ++k) {
        ready.push_back(server.Folder() / ("ready" + std::to_string(k)));
        // The hosts are started without waiting for one another, so that their activations
        // overlap. Each has a file of its own, ready0 to ready2, to show that it got through.
        hosts.push_back(std::make_unique<testing_support::ChildProcess>(
            std::vector<std::string>{REMOTE_HOST_PATH, ready.back().string(), "fake:alternate"}));
    }
    for (const auto& file : ready)
        ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(file); }, 30s)) << file;
    // A server that lost the race to listen has left by now; one serves all three hosts.
    EXPECT_TRUE(Eventually([&] { return server.Servers().size() == 1; }, 5s));
    // Once a single process is left, it must also be the one that listens, not a loser of the race
    // that stayed.
    EXPECT_EQ(server.Servers(), std::vector<pid_t>{server.ServerPid()});
}

// Each failure has its own code, and its description says what to do: register, or which registered
// program did not start.
TEST(Activation, FailuresHaveTheirOwnCodes) {
    const Apartment apartment;
    struct Case {
        const char* registered;  // LocalServer32, or null for none
        HRESULT expected;
        const char* told;  // a part of the error's description
    };
    // The program's path is quoted in the registration but stands without quotes in the
    // description. The two programs that cannot serve share one code and are told apart by the
    // text: one could not be started, the other ended without listening.
    const Case cases[] = {
        {nullptr, REGDB_E_CLASSNOTREG, "is not registered: run the server once with -RegServer"},
        {"\"/nonexistent/Quenvar\"", CO_E_SERVER_EXEC_FAILURE,
         "the registered server /nonexistent/Quenvar cannot be started: No such file or directory"},
        // It starts, but ends without ever listening.
        {"/bin/true", CO_E_SERVER_EXEC_FAILURE, "the registered server /bin/true did not start listening"},
        {"\"\"", CO_E_SERVER_EXEC_FAILURE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered ? c.registered : "(none)");
        // Each case gets a server folder and registration of its own, so that nothing registered
        // by one case is found by the next. Null leaves the class unregistered.
        const ScopedLocalServer server(c.registered);
        com::ComPtr<IVqExternalTitle> title;
        EXPECT_EQ(CreateRemoteElement(title), c.expected);
        EXPECT_FALSE(title);
        // A case with no text to look for is checked by its code alone.
        if (*c.told == '\0') continue;
        com::ComPtr<IErrorInfo> info;
        // GetErrorInfo hands over the thread's error object and clears it, so a description read
        // here belongs to this case's failure.
        ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
        BSTR description = nullptr;
        info->GetDescription(&description);
        const std::string text = platform::ToUtf8(com::BstrView(description));
        SysFreeString(description);
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
    }
}

TEST(Activation, ARegistryThatOthersCouldHaveWrittenStartsNothing) {
    const Apartment apartment;
    struct Case {
        // The modes of the registry file and of the folder that holds it; either one can be the
        // reason for a refusal.
        mode_t file, folder;
        HRESULT expected;
        const char* because;
    };
    // 0666 lets group and others write the file, 0770 lets the group write the folder, and with it
    // replace the file. 0644 and 0700 have no write bit beyond the owner's.
    const Case cases[] = {
        // The same program from a registry of ours is started: it runs, and never listens.
        {0644, 0700, CO_E_SERVER_EXEC_FAILURE, ""},
        {0666, 0700, E_ACCESSDENIED, "can be written by other users (mode 0666)"},
        {0644, 0770, E_ACCESSDENIED, "can be written by other users (mode 0770)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.file << " in a folder " << c.folder);
        // Nothing is registered here by the support class; the only registration is the one
        // written below, in the file that QUENVAR_REGISTRY names.
        const ScopedLocalServer server(nullptr);
        const std::filesystem::path folder = server.Folder() / "registry";
        const std::filesystem::path file = folder / "registry.txt";
        const std::filesystem::path marker = server.Folder() / "it ran";
        const std::filesystem::path program = server.Folder() / "marker";
        // The registered program leaves a file behind as proof that it ran. The stream is a
        // temporary, closed at the end of the statement, so the script is complete before anything
        // executes it. The marker's name has a space, hence the quotes.
        std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const testing_support::ScopedEnvironmentValue registry("QUENVAR_REGISTRY", file.string());
        platform::RegistryStore(file).SetValue(
            L"HKCR\\CLSID\\" + com::GuidToString(CLSID_VqTMExtRTPlugIn) + L"\\LocalServer32", L"",
            L"\"" + platform::FromUtf8(program.string()) + L"\"");
        // The modes are set after the registry is written, and by chmod, which the umask does not
        // trim, so the bits are exactly those of the case.
        chmod(file.c_str(), c.file);
        chmod(folder.c_str(), c.folder);

        com::ComPtr<IVqExternalTitle> title;
        EXPECT_EQ(CreateRemoteElement(title), c.expected);
        com::ComPtr<IErrorInfo> info;
        if (c.expected == E_ACCESSDENIED) {
            // An error code alone would not show that nothing was started; the missing marker
            // does.
            EXPECT_FALSE(std::filesystem::exists(marker));
            ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
            BSTR description = nullptr;
            info->GetDescription(&description);
            const std::string text = platform::ToUtf8(com::BstrView(description));
            SysFreeString(description);
            EXPECT_NE(text.find(file.string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.because), std::string::npos) << text;
        } else {
            // The control for the refusals: with ordinary modes the same registration does run the
            // program, so it is the modes that stop it in the other cases.
            EXPECT_TRUE(std::filesystem::exists(marker));
        }
    }
}

TEST(Activation, AServerThatFindsAnotherListeningLeavesAtOnce) {
    const ScopedLocalServer server;
    testing_support::ChildProcess first({QUENVAR_PATH, "-Embedding"});
    // The second server may start only when the first is the one that listens; otherwise the two
    // would race, and either could win.
    ASSERT_TRUE(Eventually([&] { return server.ServerPid() == first.Pid(); }, 10s));
    testing_support::ChildProcess second({QUENVAR_PATH, "-Embedding"});
    // WaitForExit gives no value when the time runs out, which compares unequal to 0, so a server
    // that stays fails here too.
    EXPECT_EQ(second.WaitForExit(10s), 0);
    EXPECT_EQ(server.ServerPid(), first.Pid());
}

TEST(Activation, AServerNobodyReachesEndsAfterTheQuietTime) {
    const ScopedLocalServer server;
    testing_support::ChildProcess alone({QUENVAR_PATH, "-Embedding"});
    ASSERT_TRUE(Eventually([&] { return server.ServerPid() == alone.Pid(); }, 10s));
    // No element is made, so the server has to end by itself, with code 0, and must take its
    // endpoint in the file system with it.
    EXPECT_EQ(alone.WaitForExit(30s), 0);
    EXPECT_FALSE(std::filesystem::exists(server.Endpoint()));
}

}  // namespace
