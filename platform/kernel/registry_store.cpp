/*
 * Keeps a registry tree in one text file and gives access to its keys and values. Nothing is
 * cached: a query reads and parses the file anew, without a lock. A change goes through one
 * routine that takes an exclusive lock, reads the tree, applies the change, writes the result to a
 * neighbouring file and renames that over the old one. Readers therefore find either the old
 * contents or the new, never a half-written file. Failures travel as system error numbers, which
 * the query methods reduce to false or an empty result.
 */
#include "platform/kernel/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/trusted_file.h"

namespace platform {

namespace {

// Owns one descriptor and closes it at the end of the scope, which also covers the early returns
// below. Closing by hand leaves -1 behind, so the destructor does not close the number a second
// time.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // Closes now and reports whether the close succeeded (a deferred write error shows up here).
    bool Close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

DWORD LastErrno() {
    return Win32ErrorFromErrno(errno);
}

DWORD ReadAll(int fd, std::string& bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal arriving before any data is no failure; the read is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastErrno();
        if (n == 0) return ERROR_SUCCESS;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

DWORD ReadWhole(const std::filesystem::path& file, std::string& bytes) {
    bytes.clear();
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // A missing file counts as an empty one, so the first change can start from nothing. The
    // return value is computed before the descriptor's destructor runs, so errno is still that of
    // the open.
    if (fd.Get() < 0) return errno == ENOENT ? ERROR_SUCCESS : LastErrno();
    return ReadAll(fd.Get(), bytes);
}

DWORD ParseInto(const std::string& bytes, RegistryTree& tree) {
    auto parsed = RegistryTree::Parse(bytes);
    // The caller's tree is replaced only after a successful parse; bad data leaves it as it was.
    if (!parsed) return ERROR_INVALID_DATA;
    tree = std::move(*parsed);
    return ERROR_SUCCESS;
}

// Makes the folders of `file` that are missing, writable by their owner only whatever the umask, and
// takes the write permission of others from the file's own folder when it is ours.
void PrepareFolder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty()) return;
    std::filesystem::path walked;
    for (const std::filesystem::path& part : folder) {
        // For /a/b/registry.txt this tries /, /a and /a/b in turn. Folders that exist answer
        // EEXIST and are passed over. Another failure ends the walk silently, and opening the lock
        // file then reports the problem.
        walked /= part;
        if (::mkdir(walked.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
    struct stat info {};
    // A sticky folder such as /tmp is left alone, since being writable by others is its purpose.
    // Otherwise 0775 becomes 0755: the mask clears just the two write bits.
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        ::chmod(folder.c_str(), info.st_mode & 07755);
}

DWORD WriteWhole(const std::filesystem::path& file, const std::string& bytes) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.Get() < 0) return LastErrno();
    // Whatever the umask, or a file left there before, gave it.
    if (::fchmod(fd.Get(), 0644) != 0) return LastErrno();
    std::size_t written = 0;
    // A write may take only part of the data, so each round continues from what was accepted.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastErrno();
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the caller renames the file into place; otherwise a
    // crash could leave the new name on incomplete contents.
    if (::fsync(fd.Get()) != 0 || !fd.Close()) return LastErrno();
    return ERROR_SUCCESS;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
    std::filesystem::path result = file;
    result += suffix;
    return result;
}

}  // namespace

RegistryStore::RegistryStore(std::filesystem::path file) : m_file(std::move(file)) {}

RegistryStore RegistryStore::Default() {
    return RegistryStore(DefaultPath());
}

// The first usable source wins: the variable naming the file itself, then XDG_DATA_HOME, then
// .local/share under HOME, the user's passwd entry or, failing that, /tmp.
std::filesystem::path RegistryStore::DefaultPath() {
    if (const char* file = std::getenv(kRegistryVariable); file != nullptr && *file != '\0') return file;
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is ignored, so the location does not depend on the working
    // directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : "/tmp";
        }
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "quenvar" / "registry.txt";
}

DWORD RegistryStore::Read(RegistryTree& tree) const {
    std::string bytes;
    if (const DWORD error = ReadWhole(m_file, bytes); error != ERROR_SUCCESS) return error;
    return ParseInto(bytes, tree);
}

DWORD RegistryStore::ReadTrusted(RegistryTree& tree, std::string& distrust) const {
    distrust.clear();
    // Judged and read through one descriptor, so the file read is the file judged.
    FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno != ENOENT) return LastErrno();
        // With no file there is nothing to judge: the result is an empty tree and no reason for
        // distrust.
        tree = RegistryTree();
        return ERROR_SUCCESS;
    }
    // The reason goes out through distrust, and the tree is not touched.
    if (distrust = WhyNotTrusted(fd.Get(), m_file); !distrust.empty()) return ERROR_ACCESS_DENIED;
    std::string bytes;
    if (const DWORD error = ReadAll(fd.Get(), bytes); error != ERROR_SUCCESS) return error;
    return ParseInto(bytes, tree);
}

DWORD RegistryStore::Modify(const std::function<DWORD(RegistryTree&)>& change) {
    PrepareFolder(m_file);

    // The lock lives in a file of its own because the rename replaces the registry file: a lock on
    // that would stay with the old one, and the next writer would lock the new one beside it.
    FileDescriptor lock(::open(WithSuffix(m_file, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.Get() < 0) return LastErrno();
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return LastErrno();
    }
    // The lock is released when `lock` closes.
    RegistryTree tree;
    // Read only once the lock is held, so that another writer's finished change is included and
    // not overwritten.
    if (const DWORD error = Read(tree); error != ERROR_SUCCESS) return error;
    // An error from the change returns before anything is written, and the registry file stays as
    // it was.
    if (const DWORD error = change(tree); error != ERROR_SUCCESS) return error;
    const std::filesystem::path next = WithSuffix(m_file, ".new");
    if (const DWORD error = WriteWhole(next, tree.Serialize()); error != ERROR_SUCCESS) return error;
    if (::rename(next.c_str(), m_file.c_str()) != 0) return LastErrno();
    return ERROR_SUCCESS;
}

bool RegistryStore::KeyExists(std::wstring_view path) const {
    RegistryTree tree;
    return Read(tree) == ERROR_SUCCESS && tree.KeyExists(path);
}

// An unreadable or malformed file also gives nothing, so callers cannot tell it from an absent
// value.
std::optional<std::wstring> RegistryStore::GetValue(std::wstring_view path, std::wstring_view name) const {
    RegistryTree tree;
    if (Read(tree) != ERROR_SUCCESS) return std::nullopt;
    return tree.GetValue(path, name);
}

std::optional<std::vector<std::wstring>> RegistryStore::SubKeys(std::wstring_view path) const {
    RegistryTree tree;
    if (Read(tree) != ERROR_SUCCESS) return std::nullopt;
    return tree.SubKeys(path);
}

std::optional<std::vector<std::pair<std::wstring, std::wstring>>> RegistryStore::Values(
    std::wstring_view path) const {
    RegistryTree tree;
    if (Read(tree) != ERROR_SUCCESS) return std::nullopt;
    return tree.Values(path);
}

// As in the other changing methods below, the tree's own error code passes through Modify to the
// caller.
DWORD RegistryStore::CreateKey(std::wstring_view path) {
    return Modify([&](RegistryTree& tree) { return tree.CreateKey(path); });
}

DWORD RegistryStore::SetValue(std::wstring_view path, std::wstring_view name, std::wstring_view value) {
    return Modify([&](RegistryTree& tree) { return tree.SetValue(path, name, value); });
}

DWORD RegistryStore::DeleteValue(std::wstring_view path, std::wstring_view name) {
    return Modify([&](RegistryTree& tree) { return tree.DeleteValue(path, name); });
}

DWORD RegistryStore::DeleteKey(std::wstring_view path) {
    return Modify([&](RegistryTree& tree) { return tree.DeleteKey(path); });
}

DWORD RegistryStore::DeleteTree(std::wstring_view path) {
    return Modify([&](RegistryTree& tree) { return tree.DeleteTree(path); });
}

}  // namespace platform
