#pragma once

// The built Quenvar server, registered in a registry and runtime folder of the benchmark's own, so that a
// host in the benchmark reaches it by activation as a title engine would, and nothing of the user's is
// touched. The folder goes with the object.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

class BenchServer {
public:
    // `server`: the Quenvar program; `tag`: part of the folder's name.
    BenchServer(const std::string& server, const std::string& tag) {
        std::string pattern = "/tmp/" + tag + "-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "cannot make a folder in /tmp");
        m_folder = pattern;
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        setenv("QUENVAR_REGISTRY", (m_folder + "/registry.txt").c_str(), 1);
        if (std::system(("'" + server + "' -RegServer").c_str()) != 0)
            throw std::runtime_error("cannot register the server");
    }
    ~BenchServer() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

}  // namespace bench
