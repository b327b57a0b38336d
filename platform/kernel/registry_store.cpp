#include "platform/kernel/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kernel/error_codes.h"
#include "platform/kernel/last_error.h"

namespace platform {

namespace {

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

DWORD ReadWhole(const std::filesystem::path& file, std::string& bytes) {
    bytes.clear();
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return errno == ENOENT ? ERROR_SUCCESS : LastErrno();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastErrno();
        if (n == 0) return ERROR_SUCCESS;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

DWORD WriteWhole(const std::filesystem::path& file, const std::string& bytes) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) return LastErrno();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastErrno();
        written += static_cast<std::size_t>(n);
    }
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

std::filesystem::path RegistryStore::DefaultPath() {
    if (const char* file = std::getenv(kRegistryVariable); file != nullptr && *file != '\0') return file;
    std::filesystem::path data;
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
    auto parsed = RegistryTree::Parse(bytes);
    if (!parsed) return ERROR_INVALID_DATA;
    tree = std::move(*parsed);
    return ERROR_SUCCESS;
}

DWORD RegistryStore::Modify(const std::function<DWORD(RegistryTree&)>& change) {
    std::error_code ignored;
    if (m_file.has_parent_path()) std::filesystem::create_directories(m_file.parent_path(), ignored);

    FileDescriptor lock(::open(WithSuffix(m_file, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.Get() < 0) return LastErrno();
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return LastErrno();
    }
    // The lock is released when `lock` closes.
    RegistryTree tree;
    if (const DWORD error = Read(tree); error != ERROR_SUCCESS) return error;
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
