#pragma once

// Named shared memory on POSIX shm objects: the name "/" + region name, created with mode 0600.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An open shared-memory object. The creator's object removes the name when it is destroyed, so a
// released region leaves nothing behind in /dev/shm; an opener's object only closes its descriptor.
// The creator's object also holds a shared lock (flock) on it for its lifetime: a name whose lock nobody
// holds was left by a creator that ended without removing it (RemoveAbandonedSharedMemory).
class SharedMemory {
public:
    // Creates a new object of `size` zero bytes. Fails (std::system_error) when the name exists.
    static SharedMemory Create(std::string_view name, std::size_t size);
    // Opens an existing object for reading and writing. Fails (std::system_error) when there is none.
    static SharedMemory Open(std::string_view name);

    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    // The creator's: takes the name away now. The object lives on for whoever has it open or mapped,
    // and nobody can open it any more. Idempotent.
    void RemoveName() noexcept;

    int Descriptor() const { return m_fd; }
    const std::string& Name() const { return m_name; }
    std::size_t Size() const;

private:
    SharedMemory(int fd, std::string name, bool owner) : m_fd(fd), m_name(std::move(name)), m_owner(owner) {}
    void Reset() noexcept;

    int m_fd = -1;
    std::string m_name;
    bool m_owner = false;
};

// A read-write mapping of a shared-memory object, unmapped when destroyed.
class MappedView {
public:
    MappedView() = default;
    // Maps `length` bytes from offset 0; 0 maps the whole object. A length beyond the object's size is
    // refused (std::system_error, EINVAL) rather than mapped, since touching such pages would fault.
    MappedView(const SharedMemory& memory, std::size_t length);

    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    ~MappedView();

    void* Data() const { return m_data; }
    std::size_t Length() const { return m_length; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void Reset() noexcept;

    void* m_data = nullptr;
    std::size_t m_length = 0;
};

// Removes a name without an owner object (a left-over region). Returns false when there was none.
bool UnlinkSharedMemory(std::string_view name);

// Removes at once every name that a creator's object of this process still holds; the objects live on for
// whoever has them open or mapped, and their owners' own removal later finds nothing to do. For a
// process on its way out that cannot wait for every owner to let its object go. Returns the names.
std::vector<std::string> RemoveCreatedSharedMemoryNames();

// Removes the names of this user's shared-memory objects that `isOurs` accepts (given the name without
// the leading "/") and whose creator has ended: no creator's lock is held on them, and they were last
// changed at least `minimumAge` ago (so a creator between making an object and locking it is never
// taken for gone). Returns the names it removed.
std::vector<std::string> RemoveAbandonedSharedMemory(const std::function<bool(std::string_view)>& isOurs,
                                                     std::chrono::seconds minimumAge);

}  // namespace platform
