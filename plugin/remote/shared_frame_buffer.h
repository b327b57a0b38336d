#pragma once

// The picture buffers of an element in another process. GetFrame of such an element copies the picture
// into memory shared with its server; a host that takes that memory as its `pixels` gets the picture
// without a second copy. Elements in the host's own process do not answer this interface: their GetFrame
// writes into whatever memory it is given.

#include <cstddef>

#include "platform/com/unknown.h"
#include "platform/kernel/basic_types.h"

// {6F0B2D7E-5C1A-4E8B-9A43-2B7C1D9E5F10}
inline constexpr IID IID_ISharedFrameBuffer{
    0x6F0B2D7E, 0x5C1A, 0x4E8B, {0x9A, 0x43, 0x2B, 0x7C, 0x1D, 0x9E, 0x5F, 0x10}};

struct ISharedFrameBuffer : IUnknown {
    static constexpr const IID& kIid = IID_ISharedFrameBuffer;

    // The most buffers of the host's own (BindFrameBuffer) that one element holds at once.
    static constexpr std::size_t kMaxBound = 64;

    // A buffer of at least `capacity` pixels (4 bytes each) that GetFrame fills in place. It stays valid
    // until a later call asks for more, or the element is released.
    virtual HRESULT GetFrameBuffer(LONG capacity, BYTE** pixels) = 0;

    // Hands the server memory of the host's own, once: `pixels` is this process's mapping of `fd`, a
    // sealed buffer of `bytes` (plugin/remote/picture_buffer.h). GetFrame into `pixels` then has the server
    // write the picture there, with no copy on this side; the host keeps its mapping for as long as it
    // likes. E_OUTOFMEMORY when the element holds kMaxBound of them already.
    virtual HRESULT BindFrameBuffer(int fd, std::size_t bytes, BYTE* pixels) = 0;
    // The server lets go of the buffer at `pixels`; a GetFrame into it is copied again.
    virtual HRESULT UnbindFrameBuffer(BYTE* pixels) = 0;
};
