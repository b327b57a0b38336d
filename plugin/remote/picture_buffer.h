#pragma once

// Memory for pictures that both ends of a connection map: a sealed memfd that cannot shrink (so the side
// that did not make it can never fault on it), mapped with its pages in place so that the first copy into
// it costs no page faults.

#include <cstddef>
#include <cstdint>

#include "platform/kernel/unique_fd.h"

namespace plugin::remote {

class PictureBuffer {
public:
    // The largest buffer either side makes or maps: an 8192 x 8192 picture.
    static constexpr std::size_t kMaxBytes = std::size_t{8192} * 8192 * 4;

    PictureBuffer() = default;
    // A new buffer of `bytes`; empty when the system refuses.
    static PictureBuffer Create(std::size_t bytes);
    // Maps the peer's buffer behind `fd` (which is duplicated); empty when it is not a sealed buffer of
    // `bytes`, or is larger than kMaxBytes.
    static PictureBuffer Map(int fd, std::size_t bytes);
    PictureBuffer(PictureBuffer&& other) noexcept;
    PictureBuffer& operator=(PictureBuffer&& other) noexcept;
    PictureBuffer(const PictureBuffer&) = delete;
    PictureBuffer& operator=(const PictureBuffer&) = delete;
    ~PictureBuffer();

    std::uint8_t* Data() const { return m_data; }
    std::size_t Bytes() const { return m_bytes; }
    int Fd() const { return m_fd.Get(); }
    explicit operator bool() const { return m_data != nullptr; }

private:
    platform::UniqueFd m_fd;
    std::uint8_t* m_data = nullptr;
    std::size_t m_bytes = 0;
};

}  // namespace plugin::remote
