#pragma once

// The memory the element's pictures are pulled into: buffers of shared memory, each handed to the
// element's server once (ISharedFrameBuffer::BindFrameBuffer), so that GetFrame's one copy is the server's
// into the buffer and the host reads the picture where the server wrote it. A buffer is taken for one pull
// and comes back when the last holder of that picture lets it go, on whatever thread: a buffer that someone
// holds is never taken, so no picture is written over while it is read. An element in the host's own process
// writes into the buffers directly. A buffer the server does not hold (more than kMaxBound held at once, a
// server that refuses) is still a buffer: the element's proxy copies into it.
//
// Buffers that come back while kIdle others wait are let go, so a downstream that held many at once
// (a queue) does not keep their memory; the server lets go of them at the next Take, before any new buffer
// is made, so that a new mapping at the same address is never taken for one the server still holds.

#include <cstddef>
#include <cstdint>
#include <memory>

struct ISharedFrameBuffer;

namespace host {

class FramePool {
public:
    static constexpr std::size_t kIdle = 4;

    FramePool();
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // The element's buffers, once it runs; null for an element in this process, and when it has gone
    // (what its server held goes with it). Not held as a reference: the element outlives its binding here.
    void Attach(ISharedFrameBuffer* shared);

    // A buffer of at least `bytes` that nobody holds, bound to the element's server when it can be; it
    // stays this holder's until the last copy of the pointer goes. Null when no memory can be had.
    // One thread at a time (the one that pulls).
    std::shared_ptr<std::uint8_t> Take(std::size_t bytes);

    // Buffers made and not let go, held or idle.
    std::size_t Buffers() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace host
