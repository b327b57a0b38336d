/*
 * Creates, maps and releases picture memory shared between two processes. One side calls Create
 * and passes the descriptor on; the other gives it to Map, which checks seals and size before
 * mapping. Both set the descriptor and length only once the mapping has succeeded, so a null
 * m_data marks an empty buffer, and a failure returns one.
 */
#include "plugin/remote/picture_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

namespace plugin::remote {

namespace {

std::uint8_t* MapShared(int fd, std::size_t bytes) {
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    return data == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(data);
}

}  // namespace

PictureBuffer PictureBuffer::Create(std::size_t bytes) {
    PictureBuffer buffer;
    if (bytes == 0 || bytes > kMaxBytes) return buffer;
    platform::UniqueFd fd(memfd_create("quenvar-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ftruncate(fd.Get(), static_cast<off_t>(bytes)) != 0) return buffer;
    if (fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return buffer;
    buffer.m_data = MapShared(fd.Get(), bytes);
    if (buffer.m_data == nullptr) return buffer;
    buffer.m_fd = std::move(fd);
    buffer.m_bytes = bytes;
    return buffer;
}

PictureBuffer PictureBuffer::Map(int fd, std::size_t bytes) {
    PictureBuffer buffer;
    if (bytes == 0 || bytes > kMaxBytes) return buffer;
    struct stat info {};
    const int seals = fcntl(fd, F_GET_SEALS);
    // A failed F_GET_SEALS gives -1, which has all bits set and would pass the mask test, so the
    // sign is tested first. The seal is checked before the size: from then on the size cannot fall
    // below what fstat reports.
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0 || fstat(fd, &info) != 0 ||
        static_cast<std::size_t>(info.st_size) < bytes)
        return buffer;
    platform::UniqueFd own(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!own) return buffer;
    buffer.m_data = MapShared(own.Get(), bytes);
    if (buffer.m_data == nullptr) return buffer;
    buffer.m_fd = std::move(own);
    buffer.m_bytes = bytes;
    return buffer;
}

PictureBuffer::PictureBuffer(PictureBuffer&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)) {}

// The old mapping goes first, while m_bytes still holds its length. Without the self test, a
// buffer moved to itself would keep a pointer to unmapped memory.
PictureBuffer& PictureBuffer::operator=(PictureBuffer&& other) noexcept {
    if (this != &other) {
        if (m_data != nullptr) munmap(m_data, m_bytes);
        m_fd = std::move(other.m_fd);
        m_data = std::exchange(other.m_data, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

PictureBuffer::~PictureBuffer() {
    if (m_data != nullptr) munmap(m_data, m_bytes);
}

}  // namespace plugin::remote
