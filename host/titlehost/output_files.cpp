/*
 * Finds out by really opening files whether output can go to a path or into a folder, and turns a
 * refusal into an OutputError with the system's reason. MakeWritableFolder creates the folder
 * first and leaves the rest to CheckWritableFolder, which makes a probe file and removes it.
 */
#include "host/titlehost/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/titlehost/run_loop.h"

namespace host {

void CheckWritableFile(const std::string& path) {
    std::error_code error;
    // Asked before the open, which creates a missing file: only a file made by this check is
    // removed at the end.
    const bool existed = std::filesystem::exists(path, error);
    // Opened for writing without truncating: an existing file keeps its content until the output
    // replaces it.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    close(fd);
    if (!existed) std::filesystem::remove(path, error);
}

void CheckWritableFolder(const std::string& folder) {
    const std::filesystem::path probe =
        std::filesystem::path(folder) / (".titlehost-probe-" + std::to_string(getpid()));
    // O_EXCL refuses a name already in use, so the file removed below is the one made here.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw OutputError("cannot write into the folder " + folder + ": " + std::strerror(errno));
    close(fd);
    std::error_code error;
    std::filesystem::remove(probe, error);
}

void MakeWritableFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw OutputError("cannot create the folder " + folder + ": " + error.message());
    CheckWritableFolder(folder);
}

}  // namespace host
