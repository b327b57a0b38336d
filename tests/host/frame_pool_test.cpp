// The pool the element's pictures are pulled into: a buffer someone holds is never taken again, each buffer
// is handed to the server once, and what the pool lets go of the server lets go of before any new buffer
// is made.

#include "host/source/frame_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugin/remote/shared_frame_buffer.h"

namespace {

constexpr std::size_t kBytes = 64 * 40 * 4;

// The element's side as the pool sees it: what was bound and let go, in order.
class RecordingBuffers final : public ISharedFrameBuffer {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetFrameBuffer(LONG, BYTE**) override { return E_NOTIMPL; }
    HRESULT BindFrameBuffer(int fd, std::size_t bytes, BYTE* pixels) override {
        if (fd < 0 || bytes < kBytes || bound.size() >= refuseFrom) return E_OUTOFMEMORY;
        EXPECT_TRUE(bound.insert(pixels).second) << "bound twice";
        calls.push_back("bind");
        return S_OK;
    }
    HRESULT UnbindFrameBuffer(BYTE* pixels) override {
        EXPECT_EQ(bound.erase(pixels), 1u) << "let go of a buffer the server does not hold";
        calls.push_back("unbind");
        return S_OK;
    }

    std::set<const BYTE*> bound;
    std::vector<std::string> calls;
    std::size_t refuseFrom = 1000;
};

TEST(FramePool, AHeldBufferIsNeverTakenAndALetGoOneIsTakenAgainBoundOnce) {
    RecordingBuffers server;
    host::FramePool pool;
    pool.Attach(&server);
    std::shared_ptr<std::uint8_t> first = pool.Take(kBytes);
    ASSERT_TRUE(first);
    std::memset(first.get(), 0x11, kBytes);
    const std::uint8_t* const firstMemory = first.get();
    std::shared_ptr<std::uint8_t> second = pool.Take(kBytes);
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), firstMemory) << "a held buffer was taken again";
    EXPECT_EQ(first.get()[kBytes - 1], 0x11);

    // A copy of the pointer holds the buffer too (an output's queue, a pipeline's buffer).
    const std::shared_ptr<std::uint8_t> kept = first;
    first.reset();
    std::shared_ptr<std::uint8_t> third = pool.Take(kBytes);
    EXPECT_NE(third.get(), firstMemory);
    EXPECT_NE(third.get(), second.get());
    EXPECT_EQ(kept.get()[0], 0x11);

    const std::uint8_t* const thirdMemory = third.get();
    third.reset();
    EXPECT_EQ(pool.Take(kBytes).get(), thirdMemory) << "a buffer let go of is taken again";
    EXPECT_EQ(server.bound.size(), 3u);
    EXPECT_EQ(server.calls, (std::vector<std::string>{"bind", "bind", "bind"})) << "each bound once";
    EXPECT_EQ(pool.Buffers(), 3u);
}

TEST(FramePool, BuffersBeyondTheIdleOnesAreLetGoAndTheServerToldBeforeANewOne) {
    RecordingBuffers server;
    host::FramePool pool;
    pool.Attach(&server);
    // A downstream queue held many at once, then let them all go.
    std::vector<std::shared_ptr<std::uint8_t>> held;
    for (int k = 0; k < 10; ++k) held.push_back(pool.Take(kBytes));
    held.clear();
    EXPECT_EQ(pool.Buffers(), host::FramePool::kIdle);
    // Let go of here; the server is told at the next take, before anything is bound anew.
    EXPECT_EQ(server.bound.size(), 10u);
    const auto taken = pool.Take(kBytes);
    EXPECT_EQ(server.bound.size(), host::FramePool::kIdle);
    ASSERT_GE(server.calls.size(), 16u);
    EXPECT_EQ(server.calls[10], "unbind");

    // A larger picture: the idle buffers that cannot hold it go, and are told first.
    server.calls.clear();
    const auto larger = pool.Take(2 * kBytes);
    ASSERT_TRUE(larger);
    ASSERT_FALSE(server.calls.empty());
    EXPECT_EQ(server.calls.back(), "bind");
    EXPECT_EQ(std::count(server.calls.begin(), server.calls.end(), "unbind"),
              static_cast<long>(host::FramePool::kIdle - 1));
    std::memset(larger.get(), 0, 2 * kBytes);
}

TEST(FramePool, AServerThatHoldsNoMoreStillGetsBuffersAndANewElementBindsThemAgain) {
    RecordingBuffers server;
    server.refuseFrom = 1;
    host::FramePool pool;
    pool.Attach(&server);
    const auto bound = pool.Take(kBytes);
    const auto own = pool.Take(kBytes);
    ASSERT_TRUE(own);
    EXPECT_EQ(server.bound.size(), 1u);

    // The element made anew (its server went): the buffers are bound to the new one as they are taken.
    RecordingBuffers fresh;
    pool.Attach(&fresh);
    const auto again = pool.Take(kBytes);
    EXPECT_EQ(fresh.bound.size(), 1u);
    // In this process nothing is bound at all.
    pool.Attach(nullptr);
    EXPECT_TRUE(pool.Take(kBytes));
}

TEST(FramePool, APictureOutlivesThePoolAndIsLetGoOnAnotherThread) {
    std::shared_ptr<std::uint8_t> held;
    {
        host::FramePool pool;
        held = pool.Take(kBytes);
        ASSERT_TRUE(held);
        std::memset(held.get(), 0x22, kBytes);
    }
    EXPECT_EQ(held.get()[kBytes / 2], 0x22);

    // Holders on other threads let go while the pulling thread takes: no buffer is taken while held.
    host::FramePool pool;
    std::vector<std::thread> readers;
    for (int picture = 0; picture < 64; ++picture) {
        std::shared_ptr<std::uint8_t> buffer = pool.Take(kBytes);
        ASSERT_TRUE(buffer);
        std::memset(buffer.get(), picture, kBytes);
        readers.emplace_back([buffer = std::move(buffer), picture] {
            for (std::size_t k = 0; k < kBytes; k += 997) ASSERT_EQ(buffer.get()[k], picture);
        });
    }
    for (std::thread& reader : readers) reader.join();
}

}  // namespace
