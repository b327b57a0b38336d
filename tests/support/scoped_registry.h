/*
 * The constructor makes a private folder, names a file in it and puts that path into the process's
 * environment; the destructor puts the environment back, then deletes the folder with whatever was
 * written there. The variable is shared by the whole process, so objects whose lives overlap must
 * end in reverse order of creation.
 */
#pragma once

// Points the registry store at a fresh file in a temporary folder for the life of the object.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/registry_store.h"

namespace testing_support {

class ScopedRegistry {
public:
    ScopedRegistry() {
        // mkdtemp writes the folder's final name over the X's, hence a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-registry-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_file = m_folder / "registry.txt";
        if (const char* previous = ::getenv(platform::kRegistryVariable)) m_previous = previous;
        ::setenv(platform::kRegistryVariable, m_file.c_str(), 1);
    }
    ~ScopedRegistry() {
        if (m_previous.empty()) {
            ::unsetenv(platform::kRegistryVariable);
        } else {
            ::setenv(platform::kRegistryVariable, m_previous.c_str(), 1);
        }
        // With an error code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    const std::filesystem::path& File() const { return m_file; }
    platform::RegistryStore Store() const { return platform::RegistryStore(m_file); }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::string m_previous;
};

}  // namespace testing_support
