#include "platform/com/remote/local_activation.h"

#include <poll.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "common/renderer_command_line.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/object_connection.h"
#include "platform/com/remote/wire.h"
#include "platform/dbus/endpoint.h"
#include "platform/kernel/detached_program.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/registry_store.h"
#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

// One connection per class for the whole process, kept open until the server ends it (as it does when
// it goes): a connection that ended with its host's last proxy could be taken up by the next activation
// in the very moment it closes.
struct Connections {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<ObjectConnection>> byEndpoint;
};

Connections& TheConnections() {
    // Never destroyed: at exit the connections' threads simply end with the process instead of being
    // joined while a call may still wait in them.
    alignas(Connections) static unsigned char storage[sizeof(Connections)];
    static Connections* const connections = ::new (storage) Connections;
    return *connections;
}

// Fails with `hr`, the calling thread's error information saying why.
HRESULT Refuse(HRESULT hr, const std::wstring& description) {
    ComPtr<ICreateErrorInfo> record;
    if (SUCCEEDED(CreateErrorInfo(record.Put()))) {
        record->SetGUID(IID_IClassFactory);
        record->SetSource(L"CoGetClassObject");
        record->SetDescription(description.c_str());
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(record.As(info))) SetErrorInfo(0, info.Get());
    }
    return hr;
}

HRESULT Refuse(HRESULT hr, const std::string& text) {
    return Refuse(hr, platform::FromUtf8(text));
}

// Waits for a freshly started server to listen; empty when it ends or takes too long.
platform::UniqueFd AwaitListener(const std::filesystem::path& endpoint,
                                 const platform::DetachedProgram& server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerStartBoundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (platform::UniqueFd socket = platform::dbus::ConnectEndpoint(endpoint)) return socket;
        if (server.ended) {
            pollfd wait{server.ended.Get(), POLLIN, 0};
            if (poll(&wait, 1, 10) > 0) return platform::dbus::ConnectEndpoint(endpoint);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return {};
}

// Reaches the server of `clsid`, starting it from `commandLine` when nobody listens.
HRESULT Reach(const std::filesystem::path& endpoint, const std::wstring& commandLine,
              platform::UniqueFd& socket) {
    if ((socket = platform::dbus::ConnectEndpoint(endpoint))) return S_OK;
    if (errno == EAGAIN)
        return Refuse(RPC_E_TIMEOUT, "the Quenvar server at " + endpoint.string() +
                                         " takes no connections (it is stopped or stuck)");

    // Hosts that activate at the same moment take turns here, so only the first starts a server.
    const platform::UniqueFd lockFile(
        open((endpoint.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lockFile) flock(lockFile.Get(), LOCK_EX);
    if ((socket = platform::dbus::ConnectEndpoint(endpoint))) return S_OK;

    std::vector<std::string> arguments = frame::SplitCommandLine(platform::ToUtf8(commandLine));
    if (arguments.empty()) return CO_E_SERVER_EXEC_FAILURE;
    // The registry names the program: a person needs to know which, and how to name it anew.
    const std::string remedy = " (running the server that should be used with -RegServer registers it anew)";
    arguments.push_back("-Embedding");
    try {
        const platform::DetachedProgram server = platform::StartDetached(arguments);
        socket = AwaitListener(endpoint, server);
    } catch (const std::system_error& error) {
        return Refuse(CO_E_SERVER_EXEC_FAILURE, "the registered server " + arguments.front() +
                                                    " cannot be started: " + error.code().message() + remedy);
    }
    if (!socket)
        return Refuse(CO_E_SERVER_EXEC_FAILURE,
                      "the registered server " + arguments.front() + " did not start listening" + remedy);
    return S_OK;
}

// A registry file that others could have written must not choose the program this user runs.
HRESULT RefuseRegistry(const std::wstring& classText, const std::filesystem::path& file,
                       const std::string& distrust) {
    const std::wstring description = L"The server of " + classText + L" is not started: the registry file " +
                                     platform::FromUtf8(file.string()) + L" is not trusted, since " +
                                     platform::FromUtf8(distrust);
    return Refuse(E_ACCESSDENIED, description);
}

}  // namespace

HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const std::wstring classText = GuidToString(clsid);
    const platform::RegistryStore store = platform::RegistryStore::Default();
    platform::RegistryTree registry;
    std::string distrust;
    if (store.ReadTrusted(registry, distrust) == ERROR_ACCESS_DENIED)
        return RefuseRegistry(classText, store.Path(), distrust);
    const std::optional<std::wstring> commandLine =
        registry.GetValue(L"HKCR\\CLSID\\" + classText + L"\\LocalServer32", L"");
    if (!commandLine || commandLine->empty())
        return Refuse(REGDB_E_CLASSNOTREG, L"The class " + classText +
                                               L" is not registered: run the server once with -RegServer "
                                               L"(build/plugin/server/Quenvar -RegServer)");

    std::filesystem::path endpoint;
    try {
        endpoint = platform::dbus::EndpointFolder() / platform::ToUtf8(classText);
    } catch (const std::system_error&) {
        return E_ACCESSDENIED;
    }
    Connections& connections = TheConnections();
    // A server that is ending answers CO_E_SERVER_STOPPING, or closes a connection it took too late, and
    // has already closed its endpoint: the second round starts a new one.
    HRESULT hr = CO_E_SERVER_STOPPING;
    for (int round = 0; round < 2 && hr == CO_E_SERVER_STOPPING; ++round) {
        std::shared_ptr<ObjectConnection> connection;
        {
            std::lock_guard lock(connections.mutex);
            connection = connections.byEndpoint[endpoint];
            if (connection && connection->IsClosed()) connection.reset();
            if (!connection) {
                platform::UniqueFd socket;
                if (const HRESULT reached = Reach(endpoint, *commandLine, socket); FAILED(reached))
                    return reached;
                // Whoever listens there is asked for our objects and gets calls back: it must be us.
                if (!platform::dbus::PeerIsTrusted(socket.Get()))
                    return Refuse(E_ACCESSDENIED, "the server at " + endpoint.string() +
                                                      " runs as another user: it is not used");
                try {
                    connection = ObjectConnection::Connect(std::move(socket));
                } catch (const std::system_error&) {
                    return CO_E_SERVER_EXEC_FAILURE;
                }
                // The greeting and a first answer, in bounded time: a stopped server's socket still takes
                // connections into its queue.
                switch (connection->Ping(kAnswerDeadline)) {
                    case platform::dbus::CallEnd::kReplied:
                        connections.byEndpoint[endpoint] = connection;
                        break;
                    case platform::dbus::CallEnd::kTimedOut:
                        connection->Close();
                        return Refuse(RPC_E_TIMEOUT, "the Quenvar server at " + endpoint.string() +
                                                         " does not answer (it is stopped or stuck)");
                    case platform::dbus::CallEnd::kClosed:
                        hr = CO_E_SERVER_STOPPING;
                        continue;
                }
            }
        }
        hr = connection->Import(kClassObjectPath, 0, iid, object);
        if (hr == CO_E_SERVER_STOPPING) {
            connection->Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (hr == CO_E_SERVER_STOPPING)
        return Refuse(CO_E_SERVER_STOPPING, "the Quenvar server at " + endpoint.string() +
                                                " was ending, and so was the one started after it");
    return hr;
}

}  // namespace com::remote
