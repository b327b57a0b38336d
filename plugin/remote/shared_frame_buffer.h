#pragma once

// The picture buffer of an element in another process. GetFrame of such an element copies the picture
// into memory shared with its server; a host that takes that memory as its `pixels` gets the picture
// without a second copy. Elements in the host's own process do not answer this interface.

#include "platform/com/unknown.h"
#include "platform/kernel/basic_types.h"

// {6F0B2D7E-5C1A-4E8B-9A43-2B7C1D9E5F10}
inline constexpr IID IID_ISharedFrameBuffer{
    0x6F0B2D7E, 0x5C1A, 0x4E8B, {0x9A, 0x43, 0x2B, 0x7C, 0x1D, 0x9E, 0x5F, 0x10}};

struct ISharedFrameBuffer : IUnknown {
    static constexpr const IID& kIid = IID_ISharedFrameBuffer;

    // A buffer of at least `capacity` pixels (4 bytes each) that GetFrame fills in place. It stays valid
    // until a later call asks for more, or the element is released.
    virtual HRESULT GetFrameBuffer(LONG capacity, BYTE** pixels) = 0;
};
