/*
 * Creates, opens, maps and removes named POSIX shared-memory objects. A creator's object keeps a
 * descriptor with a shared flock and enters its name in a process-wide set guarded by a mutex.
 * Destroying that object or calling RemoveName takes the name away through the set, and
 * RemoveCreatedSharedMemoryNames empties the set in one go. A view maps the pages through an
 * object's descriptor and does not need it afterwards. The sweep at the end probes the same flock
 * to tell names with a living creator from left-over ones.
 */
#include "platform/kernel/shared_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Appended rather than `"/" + std::string(name)`: GCC 12 at -O3 reports a false overlap (-Wrestrict) in
// the inlined concatenation, which breaks the Release build.
std::string ObjectName(std::string_view name) {
    std::string object;
    // "frames" becomes "/frames": six characters and the slash, hence the one extra.
    object.reserve(name.size() + 1);
    object += '/';
    object += name;
    return object;
}

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The names this process's creators hold (object names, with the "/").
class CreatedNames {
public:
    static CreatedNames& Instance() {
        // Never destroyed: an owner may let its object go on another thread while the process exits.
        alignas(CreatedNames) static unsigned char storage[sizeof(CreatedNames)];
        // Placement new into static storage registers no destructor, and the language initialises
        // a local static once even when two threads get here together.
        static CreatedNames* const instance = ::new (storage) CreatedNames;
        return *instance;
    }
    void Add(const std::string& object) {
        std::lock_guard lock(m_mutex);
        m_names.insert(object);
    }
    // Removes the name from the system and from the set, unless the set no longer had it: then it went
    // already, and the name may be another object's by now.
    void Unlink(const std::string& object) noexcept {
        std::lock_guard lock(m_mutex);
        // Erasing and unlinking happen under one lock, so this and UnlinkAll cannot both remove
        // the same entry: whichever comes second finds it gone.
        if (m_names.erase(object) != 0) shm_unlink(object.c_str());
    }
    std::vector<std::string> UnlinkAll() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> removed;
        for (const std::string& object : m_names) {
            shm_unlink(object.c_str());
            // Callers know regions without the slash, so "/frames" is returned as "frames".
            removed.push_back(object.substr(1));
        }
        m_names.clear();
        return removed;
    }

private:
    std::mutex m_mutex;
    std::set<std::string> m_names;
};

}  // namespace

SharedMemory SharedMemory::Create(std::string_view name, std::size_t size) {
    const std::string object = ObjectName(name);
    // O_EXCL makes an existing name fail instead of being opened, so an owner never adopts, and
    // later removes, an object that somebody else made.
    const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) ThrowErrno(errno, "cannot create shared memory " + object);
    // A fresh object grown by ftruncate reads as zero bytes. The lock tells a later sweep that its creator
    // lives.
    if (flock(fd, LOCK_SH) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Kept first, because close and shm_unlink may overwrite errno before it is reported.
        const int error = errno;
        close(fd);
        shm_unlink(object.c_str());
        ThrowErrno(error, "cannot size shared memory " + object);
    }
    try {
        // The insertion can throw for lack of memory, and no SharedMemory exists yet whose
        // destructor would clean up, so the handler closes and unlinks by hand.
        CreatedNames::Instance().Add(object);
    } catch (...) {
        close(fd);
        shm_unlink(object.c_str());
        throw;
    }
    return SharedMemory(fd, object, true);
}

SharedMemory SharedMemory::Open(std::string_view name) {
    const std::string object = ObjectName(name);
    const int fd = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) ThrowErrno(errno, "cannot open shared memory " + object);
    return SharedMemory(fd, object, false);
}

// The source is left with descriptor -1 and no ownership, so its destructor neither closes nor
// unlinks anything.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_name(std::move(other.m_name)),
      m_owner(std::exchange(other.m_owner, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // Lets go of the object held so far; overwriting the members alone would leak its
        // descriptor and, for an owner, leave its name behind.
        Reset();
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
        m_owner = std::exchange(other.m_owner, false);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    Reset();
}

void SharedMemory::RemoveName() noexcept {
    if (m_owner) CreatedNames::Instance().Unlink(m_name);
    // Makes a second call, and the later Reset, skip the unlink; the descriptor stays open and
    // usable.
    m_owner = false;
}

void SharedMemory::Reset() noexcept {
    // The name goes before the descriptor: closing can drop the lock, and a name still present
    // without its lock would look abandoned to a sweep.
    if (m_owner) CreatedNames::Instance().Unlink(m_name);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_owner = false;
}

std::size_t SharedMemory::Size() const {
    struct stat status {};
    if (fstat(m_fd, &status) != 0) ThrowErrno(errno, "cannot read the size of shared memory " + m_name);
    return static_cast<std::size_t>(status.st_size);
}

MappedView::MappedView(const SharedMemory& memory, std::size_t length) {
    const std::size_t size = memory.Size();
    if (length == 0) length = size;
    // With an object of 4096 bytes, a length of 0 has become 4096 and passes, while 8192 is
    // refused here.
    if (length > size) ThrowErrno(EINVAL, "shared memory " + memory.Name() + " is smaller than the view");
    // Still zero only when the object itself has no bytes, and mmap rejects an empty mapping.
    if (length == 0) ThrowErrno(EINVAL, "shared memory " + memory.Name() + " is empty");
    void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, memory.Descriptor(), 0);
    if (data == MAP_FAILED) ThrowErrno(errno, "cannot map shared memory " + memory.Name());
    // Stored only once the mapping exists, so Reset never sees MAP_FAILED; the mapping stays valid
    // after the descriptor is closed.
    m_data = data;
    m_length = length;
}

MappedView::MappedView(MappedView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

MappedView::~MappedView() {
    Reset();
}

void MappedView::Reset() noexcept {
    if (m_data != nullptr) munmap(m_data, m_length);
    m_data = nullptr;
    m_length = 0;
}

bool UnlinkSharedMemory(std::string_view name) {
    return shm_unlink(ObjectName(name).c_str()) == 0;
}

std::vector<std::string> RemoveCreatedSharedMemoryNames() {
    return CreatedNames::Instance().UnlinkAll();
}

std::vector<std::string> RemoveAbandonedSharedMemory(const std::function<bool(std::string_view)>& isOurs,
                                                     std::chrono::seconds minimumAge) {
    // Where the C library keeps the objects that shm_open names.
    constexpr const char* kFolder = "/dev/shm";
    std::vector<std::string> removed;
    // The holder closes the folder on every way out, including an exception from isOurs.
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(kFolder), closedir);
    if (!folder) return removed;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (!isOurs(name)) continue;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO in the folder from
        // stalling the sweep; entries that cannot be opened are skipped.
        const int fd =
            openat(dirfd(folder.get()), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat status {};
        // With a minimum age of 60 seconds, an object changed 59 seconds ago is kept and one
        // changed 60 seconds ago qualifies.
        const bool candidate = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                               status.st_uid == geteuid() &&
                               now.tv_sec - status.st_mtim.tv_sec >= minimumAge.count();
        // An exclusive lock is had only when no creator holds its shared one.
        if (candidate && flock(fd, LOCK_EX | LOCK_NB) == 0 && UnlinkSharedMemory(name))
            removed.emplace_back(name);
        // Also gives up the exclusive lock, if it was obtained.
        close(fd);
    }
    return removed;
}

}  // namespace platform
