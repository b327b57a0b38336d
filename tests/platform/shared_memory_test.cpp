/*
 * Checks named shared memory through two kinds of object: SharedMemory owns the descriptor and,
 * when it created the object, the name; MappedView owns a mapping of it. Bytes written through one
 * view are read through another that was opened by name, and the lifetimes of name and mapping are
 * tested apart.
 */
#include "platform/kernel/shared_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using platform::MappedView;
using platform::SharedMemory;

// The process id keeps parallel runs apart, and the tag separates the tests within one run.
std::string UniqueName(const char* tag) {
    return std::string("quenvar-test-") + tag + "-" + std::to_string(getpid());
}

bool ExistsInDevShm(const std::string& name) {
    return std::filesystem::exists("/dev/shm/" + name);
}

TEST(SharedMemory, CreatedZeroFilledOwnerOnlyAndSharedByName) {
    const std::string name = UniqueName("share");
    // 4136 bytes is no whole number of pages, so this shows that the exact size is kept and not
    // rounded up.
    SharedMemory created = SharedMemory::Create(name, 4096 + 40);
    EXPECT_EQ(created.Size(), 4096u + 40u);

    struct stat status {};
    ASSERT_EQ(fstat(created.Descriptor(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A length of 0 maps the whole object.
    MappedView writer(created, 0);
    ASSERT_EQ(writer.Length(), 4096u + 40u);
    auto* bytes = static_cast<unsigned char*>(writer.Data());
    EXPECT_TRUE(std::all_of(bytes, bytes + writer.Length(), [](unsigned char b) { return b == 0; }));
    // The last valid index, 4136 - 1.
    bytes[4135] = 0x5A;

    SharedMemory opened = SharedMemory::Open(name);
    MappedView reader(opened, 100);
    EXPECT_EQ(reader.Length(), 100u);
    MappedView whole(opened, 0);
    EXPECT_EQ(static_cast<unsigned char*>(whole.Data())[4135], 0x5A);
}

TEST(SharedMemory, RefusesWhatCannotWork) {
    const std::string name = UniqueName("refuse");
    EXPECT_THROW(SharedMemory::Open(name), std::system_error);

    SharedMemory created = SharedMemory::Create(name, 40);
    EXPECT_THROW(SharedMemory::Create(name, 40), std::system_error);
    // A view longer than the object would fault on first touch: refused up front.
    EXPECT_THROW(MappedView(created, 41), std::system_error);
    EXPECT_NO_THROW(MappedView(created, 40));
}

TEST(SharedMemory, CreatorRemovesTheNameOpenersDoNot) {
    const std::string name = UniqueName("unlink");
    {
        SharedMemory created = SharedMemory::Create(name, 64);
        MappedView view(created, 0);
        { SharedMemory opened = SharedMemory::Open(name); }
        // The opener has just been destroyed, and the name is still there.
        EXPECT_TRUE(ExistsInDevShm(name));

        // A moved-from owner must not remove the name twice or early.
        SharedMemory moved = std::move(created);
        EXPECT_TRUE(ExistsInDevShm(name));
    }
    EXPECT_FALSE(ExistsInDevShm(name));
    EXPECT_THROW(SharedMemory::Open(name), std::system_error);
    // The creator has already removed the name, so there is nothing left to unlink and the answer
    // is false.
    EXPECT_FALSE(platform::UnlinkSharedMemory(name));
}

TEST(SharedMemory, MappingOutlivesTheRemovedName) {
    const std::string name = UniqueName("outlive");
    // Held by pointer so that the creator can be destroyed while the opener and its view live on.
    auto created = std::make_unique<SharedMemory>(SharedMemory::Create(name, 64));
    SharedMemory opened = SharedMemory::Open(name);
    MappedView view(opened, 0);
    created.reset();
    static_cast<unsigned char*>(view.Data())[63] = 1;  // still mapped, still writable
    EXPECT_EQ(static_cast<unsigned char*>(view.Data())[63], 1);
}

}  // namespace
