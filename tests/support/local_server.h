#pragma once

// The Quenvar server as hosts in other processes reach it, for one test: a private runtime folder and
// registry in which the built server is registered, so that activation starts it. The server found at the
// endpoint when the object goes is ended with it.

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/dbus/endpoint.h"
#include "platform/kernel/registry_store.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/identifiers.h"
#include "tests/support/child_process.h"
#include "tests/support/processes.h"
#include "tests/support/scoped_environment.h"

namespace testing_support {

inline std::filesystem::path MakePrivateFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data());
}

class ScopedLocalServer {
public:
    // `registered`: the command line written as the class's LocalServer32 (the server's own registration
    // when empty; nothing at all when null).
    explicit ScopedLocalServer(const char* registered = "")
        : m_folder(MakePrivateFolder("quenvar-remote")),
          m_runtime("XDG_RUNTIME_DIR", m_folder.string()),
          m_registry("QUENVAR_REGISTRY", (m_folder / "registry.txt").string()) {
        if (registered == nullptr) return;
        if (registered[0] == '\0') {
            ChildProcess registration({QUENVAR_PATH, "-RegServer"});
            registration.WaitForExit(std::chrono::seconds(30));
        } else {
            const std::wstring key =
                L"HKCR\\CLSID\\" + com::GuidToString(CLSID_VqTMExtRTPlugIn) + L"\\LocalServer32";
            platform::RegistryStore store(m_folder / "registry.txt");
            store.CreateKey(key);
            store.SetValue(key, L"", platform::FromUtf8(registered));
        }
    }
    ~ScopedLocalServer() {
        // A test that serves in its own process ends its server itself.
        if (const pid_t server = ServerPid(); server > 0 && server != getpid()) kill(server, SIGKILL);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ScopedLocalServer(const ScopedLocalServer&) = delete;
    ScopedLocalServer& operator=(const ScopedLocalServer&) = delete;

    // The log of a server started for hosts.
    std::filesystem::path Log() const { return m_folder / "quenvar" / "Quenvar.log"; }
    std::filesystem::path Endpoint() const {
        return m_folder / "quenvar" / platform::ToUtf8(com::GuidToString(CLSID_VqTMExtRTPlugIn));
    }
    // The process that listens at the endpoint; -1 when none does.
    pid_t ServerPid() const {
        const platform::UniqueFd socket = platform::dbus::ConnectEndpoint(Endpoint());
        ucred peer{};
        socklen_t length = sizeof peer;
        if (!socket || getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return -1;
        return peer.pid;
    }
    // Live servers started for this folder, whether or not they listen.
    std::vector<pid_t> Servers() const {
        std::vector<pid_t> found;
        const std::string marker = "XDG_RUNTIME_DIR=" + m_folder.string();
        for (const auto& process : AllProcesses()) {
            const std::vector<std::string> line = CommandLine(process.pid);
            if (line.empty() || line[0] != QUENVAR_PATH || process.state == 'Z') continue;
            std::ifstream environ("/proc/" + std::to_string(process.pid) + "/environ");
            std::string entry;
            while (std::getline(environ, entry, '\0'))
                if (entry == marker) found.push_back(process.pid);
        }
        return found;
    }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    ScopedEnvironmentValue m_runtime;
    ScopedEnvironmentValue m_registry;
};

}  // namespace testing_support
