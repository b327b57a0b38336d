#include "host/basics/host_event_names.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace host {

namespace {

constexpr std::string_view kPrefix = "titlehost-";
// Where the C library keeps named semaphores: "sem." + the name without its "/".
constexpr const char* kFolder = "/dev/shm";
constexpr std::string_view kObjectPrefix = "sem.";

}  // namespace

std::string NewHostEventName() {
    static std::atomic<int> s_count{0};
    return std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(++s_count);
}

pid_t HostOfEventObject(const std::string& objectName) {
    std::string_view rest = objectName;
    if (!rest.starts_with(kObjectPrefix)) return 0;
    rest.remove_prefix(kObjectPrefix.size());
    if (!rest.starts_with(kPrefix)) return 0;
    rest.remove_prefix(kPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-') return 0;
    int count = 0;
    const auto [last, countError] = std::from_chars(end + 1, rest.data() + rest.size(), count);
    return countError == std::errc() && last == rest.data() + rest.size() ? pid : 0;
}

int RemoveStaleHostEventNames() {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder, error)) {
        const std::string objectName = entry.path().filename().string();
        const pid_t host = HostOfEventObject(objectName);
        if (host == 0 || host == getpid()) continue;
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != geteuid())
            continue;
        // Only a host that is gone: an id that was given to another process since keeps the name, which
        // is the safe mistake.
        if (kill(host, 0) == 0 || errno != ESRCH) continue;
        // The semaphore's own name is "/" and the object's name without "sem.", written over its prefix
        // (`"/" + rest` at -O3 draws a false -Wrestrict from GCC 12).
        std::string name = objectName.substr(kObjectPrefix.size() - 1);
        name.front() = '/';
        if (sem_unlink(name.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace host
