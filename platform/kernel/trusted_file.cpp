/*
 * Examines an open file and then each folder from its own up to the root, and returns the first
 * reason found why others could change it, or an empty string. The same ownership and permission
 * test serves the file and the folders.
 */
#include "platform/kernel/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace platform {

namespace {

std::string Mode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why `info` of `what` at `path` lets others in; empty when it does not.
std::string WhyNotOurs(const struct stat& info, const std::string& what, const std::filesystem::path& path) {
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return what + " " + path.string() + " belongs to another user (uid " + std::to_string(info.st_uid) +
               ")";
    // The sticky bit excuses write permission on a folder only; on the file itself it changes
    // nothing.
    const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky)
        return what + " " + path.string() + " can be written by other users (mode " + Mode(info.st_mode) +
               ")";
    return {};
}

}  // namespace

std::string WhyNotTrusted(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return "cannot examine " + path.string();
    if (!S_ISREG(info.st_mode)) return path.string() + " is not a regular file";
    if (std::string why = WhyNotOurs(info, "the file", path); !why.empty()) return why;

    // The folders of the file that is open, not of a name that may have been changed since.
    std::error_code error;
    // The kernel's link for the descriptor names the opened file; resolving `path` again is only
    // the fallback when that link cannot be read.
    std::filesystem::path real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error) real = std::filesystem::canonical(path, error);
    if (error || !real.is_absolute()) return "cannot find the folder of " + path.string();
    for (std::filesystem::path folder = real.parent_path();; folder = folder.parent_path()) {
        if (lstat(folder.c_str(), &info) != 0) return "cannot examine the folder " + folder.string();
        if (std::string why = WhyNotOurs(info, "its folder", folder); !why.empty()) return why;
        // Tested after the checks, so the root is examined too. The parent of the root is the root
        // itself, so without this stop the loop would not end.
        if (folder == folder.root_path()) return {};
    }
}

}  // namespace platform
