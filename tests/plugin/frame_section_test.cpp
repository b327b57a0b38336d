// The creator's side of a frame region: the reader's hand-over under the frame lock, and the names that go
// once the renderer has the region open, or after a creator that was killed.

#include "plugin/link/frame_section.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "platform/com/guid.h"
#include "platform/kernel/utf8.h"

namespace {

using namespace std::chrono_literals;
using plugin::link::FrameSection;

std::string NewRegionName() {
    return platform::ToUtf8(com::GuidToString(com::NewGuid()));
}

bool Named(const std::string& name) {
    return std::filesystem::exists("/dev/shm/" + name);
}

// Whether another thread could take the frame lock just now.
bool LockIsFree(const std::string& regionName) {
    return std::async(std::launch::async,
                      [&] {
                          auto other = platform::InterprocessMutex::Open(frame::FrameLockName(regionName));
                          if (!other.LockFor(10ms)) return false;
                          other.Unlock();
                          return true;
                      })
        .get();
}

TEST(FrameSection, ReaderTakesTheMarkUnderTheLockBeforeItCopies) {
    FrameSection section = FrameSection::Create(NewRegionName(), {8, 2});
    frame::PublishFrame(section.Header());
    bool copied = false;
    EXPECT_EQ(section.ReadPicture([&](const std::uint8_t* pixels) {
        EXPECT_EQ(pixels, reinterpret_cast<const std::uint8_t*>(&section.Header()) + frame::kHeaderSize);
        // A paint that lands after this copy would be announced: the mark is already down, and no paint
        // can slip in between.
        EXPECT_FALSE(frame::IsFrameReady(section.Header()));
        EXPECT_FALSE(LockIsFree(section.Name()));
        copied = true;
    }),
              FrameSection::Read::kNew);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(LockIsFree(section.Name()));
    EXPECT_EQ(section.ReadPicture([](const std::uint8_t*) {}), FrameSection::Read::kSame) << "no new picture";
}

TEST(FrameSection, NamesGoEarlyAndTheRegionLivesOn) {
    FrameSection section = FrameSection::Create(NewRegionName(), {8, 2});
    const std::string name = section.Name();
    auto renderer = platform::InterprocessMutex::Open(frame::FrameLockName(name));
    ASSERT_TRUE(Named(name));
    ASSERT_TRUE(Named(frame::FrameLockName(name)));
    section.RemoveNames();
    section.RemoveNames();
    EXPECT_TRUE(section.NamesRemoved());
    EXPECT_FALSE(Named(name));
    EXPECT_FALSE(Named(frame::FrameLockName(name)));
    // The lock is still the one both sides share.
    ASSERT_TRUE(renderer.LockFor(1s));
    frame::PublishFrame(section.Header());
    renderer.Unlock();
    EXPECT_EQ(section.ReadPicture([](const std::uint8_t*) {}), FrameSection::Read::kNew);
}

TEST(FrameSection, NamesOfAKilledCreatorAreRemovedOthersStay) {
    const std::string abandoned = NewRegionName(), young = NewRegionName(), live = NewRegionName();
    const std::string foreign = "quenvar-test-foreign-" + std::to_string(getpid());
    // A creator killed before its renderer opened the region: nothing of it removes the names.
    const pid_t creator = fork();
    if (creator == 0) {
        FrameSection section = FrameSection::Create(abandoned, {8, 2});
        FrameSection section2 = FrameSection::Create(young, {8, 2});
        platform::SharedMemory other = platform::SharedMemory::Create(foreign, 40);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(creator, &status, 0), creator);
    ASSERT_TRUE(WIFEXITED(status));
    const FrameSection mine = FrameSection::Create(live, {8, 2});
    // Old enough, as if left by an earlier run; the young one may be a creator's that is still making it.
    for (const std::string& name : {abandoned, frame::FrameLockName(abandoned), live, foreign})
        std::filesystem::last_write_time("/dev/shm/" + name,
                                         std::filesystem::file_time_type::clock::now() - 1h);

    // (What other runs left behind goes too.) An element's first launch in a test running beside this
    // one sweeps too and may take the abandoned names first: that they are gone is what counts.
    const std::vector<std::string> removed = FrameSection::RemoveAbandoned(10min);
    auto wasRemoved = [&](const std::string& name) {
        return std::find(removed.begin(), removed.end(), name) != removed.end();
    };
    EXPECT_FALSE(Named(abandoned));
    EXPECT_FALSE(Named(frame::FrameLockName(abandoned)));
    for (const std::string& name : {live, frame::FrameLockName(live), young, foreign})
        EXPECT_FALSE(wasRemoved(name)) << name;
    EXPECT_TRUE(Named(live)) << "its creator lives";
    EXPECT_TRUE(Named(frame::FrameLockName(live)));
    EXPECT_TRUE(Named(foreign)) << "not a region's name";
    EXPECT_TRUE(Named(young)) << "too young";
    for (const std::string& name : {foreign, young, frame::FrameLockName(young)})
        platform::UnlinkSharedMemory(name);
}

}  // namespace
