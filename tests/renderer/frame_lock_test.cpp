// The frame lock keeps the renderer's writes and the plug-in's reads of the picture apart, and neither
// side can hang the other.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/frame_region.h"
#include "common/renderer_command_line.h"
#include "platform/kernel/interprocess_mutex.h"
#include "platform/kernel/shared_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/view_picture.h"

namespace {

using namespace std::chrono_literals;
using platform::InterprocessLock;
using platform::InterprocessMutex;
using testing_support::ChildProcess;

// The members are initialised in the order they are declared, whatever the list says: the size and
// name must exist before the memory, and the memory before the view. The header is written in the
// constructor body, so a child started later finds it filled in.
struct RegionWithLock {
    explicit RegionWithLock(const frame::FrameGeometry& g, const char* tag)
        : name(std::string("quenvar-lock-test-") + tag + "-" + std::to_string(getpid())),
          size(frame::RegionSize(g)),
          memory(platform::SharedMemory::Create(name, static_cast<std::size_t>(size))),
          view(memory, 0),
          lock(InterprocessMutex::Create(frame::FrameLockName(name))) {
        frame::WriteHeader(Header(), g);
    }
    frame::FrameHeader& Header() { return *static_cast<frame::FrameHeader*>(view.Data()); }
    // The mode goes last, behind the arguments of a normal renderer command line, and selects what
    // the fake does.
    std::vector<std::string> FakeRenderer(const char* mode) {
        auto arguments = frame::SplitCommandLine(frame::BuildRendererCommandLine(name, size, "x"));
        arguments[0] = FAKE_RENDERER_PATH;
        arguments.emplace_back(mode);
        return arguments;
    }
    std::string name;
    std::int32_t size;
    platform::SharedMemory memory;
    platform::MappedView view;
    InterprocessMutex lock;
};

TEST(FrameLock, ReaderNeverSeesHalfAPicture) {
    const frame::FrameGeometry g{256, 128};
    RegionWithLock region(g, "torn");
    ChildProcess writer(region.FakeRenderer("--alternate"));
    ASSERT_TRUE(writer.Started());

    // The picture is copied out under the lock and compared after its release, so the writer is
    // held up only for the copy.
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(g.width) * g.height);
    int read = 0, colours[2] = {0, 0};
    // The time limit ends the loop if the writer stalls; the count checked below then fails
    // instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (read < 10000 && std::chrono::steady_clock::now() < end) {
        {
            InterprocessLock lock(&region.lock, 1s);
            ASSERT_TRUE(lock.Locked());
            std::memcpy(picture.data(), static_cast<const char*>(region.view.Data()) + frame::kHeaderSize,
                        picture.size() * 4);
            // The flag is cleared before the lock is released. Cleared later, it could wipe out
            // the mark of a newer picture painted in between.
            frame::ClearFrameReady(region.Header());
        }
        if (picture.front() == 0) continue;  // before the first paint
        ++read;
        ++colours[picture.front() == testing_support::kAlternateColours[0] ? 0 : 1];
        // Every painted picture has a single colour, so one pixel that differs from the first
        // means that two paints were mixed.
        for (std::uint32_t pixel : picture) ASSERT_EQ(pixel, picture.front()) << "torn picture " << read;
    }
    EXPECT_EQ(read, 10000);
    // Both colours were seen: the writer really was painting while we read.
    EXPECT_GT(colours[0], 0);
    EXPECT_GT(colours[1], 0);
}

TEST(FrameLock, DeadOwnerIsTakenOverStoppedOwnerOnlyDelays) {
    RegionWithLock region({4, 4}, "owner");
    {
        ChildProcess holder(region.FakeRenderer("--hold-lock"));
        ASSERT_TRUE(holder.Started());
        // Wait until the child holds it.
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool held = false;
        while (!held && std::chrono::steady_clock::now() < end) {
            // Getting the lock at once means the child does not have it yet. It is given back
            // before the pause, so that the child can take it.
            if (region.lock.LockFor(0ms)) {
                region.lock.Unlock();
                std::this_thread::sleep_for(10ms);
            } else {
                held = true;
            }
        }
        ASSERT_TRUE(held);
        // Alive (here: blocked in pause()): the reader waits its bounded time and goes on without it.
        const auto before = std::chrono::steady_clock::now();
        // The limit of 5 seconds is far above the 100 ms asked for, which leaves room for a busy
        // machine and still catches a wait without end.
        EXPECT_FALSE(region.lock.LockFor(100ms));
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        holder.Kill();
    }
    // Killed while holding it: the next locker takes it over.
    ASSERT_TRUE(region.lock.LockFor(1s));
    region.lock.Unlock();
    // Locking a second time shows that the takeover left the mutex usable and did not merely grant
    // it once.
    ASSERT_TRUE(region.lock.LockFor(0ms));
    region.lock.Unlock();
}

}  // namespace
