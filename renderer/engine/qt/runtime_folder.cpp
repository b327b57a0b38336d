#include "renderer/engine/qt/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine::qt {

namespace {

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

std::string MakePrivateFolder(const std::string& path) {
    const bool made = mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return std::string("it cannot be made: ") + std::strerror(errno);
    // Judged through one descriptor that does not follow a link, so what is judged is what is used.
    const Descriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return "it is not a folder";
        return std::string("it cannot be opened: ") + std::strerror(errno);
    }
    struct stat status {};
    if (fstat(folder.Get(), &status) != 0)
        return std::string("it cannot be examined: ") + std::strerror(errno);
    if (status.st_uid != geteuid())
        return "it belongs to another user (uid " + std::to_string(status.st_uid) + ")";
    if (!made && (status.st_mode & 077) != 0)
        return "others can enter it (mode " + Octal(status.st_mode) + ")";
    // A fresh folder lost to the umask what it should have; one of our own may lack our own rights.
    if ((status.st_mode & 07777) != 0700 && fchmod(folder.Get(), 0700) != 0)
        return std::string("its mode cannot be made 0700: ") + std::strerror(errno);
    return {};
}

}  // namespace engine::qt
