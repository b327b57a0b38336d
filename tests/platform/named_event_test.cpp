/*
 * Follows one named event through its life inside a single process: opening it before creation
 * fails, creating it twice fails, and two handles of one name share the signal. The process id in
 * the name keeps parallel runs apart.
 */
#include "platform/kernel/named_event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

using platform::NamedEvent;

TEST(NamedEvent, OpenedByNameSignalledOnceRemovedByItsCreator) {
    const std::string name = "quenvar-test-event-" + std::to_string(getpid());
    try {
        NamedEvent::Open(name);
        ADD_FAILURE() << "opened an event nobody created";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    {
        NamedEvent created = NamedEvent::Create(name);
        EXPECT_THROW(NamedEvent::Create(name), std::system_error);
        NamedEvent opened = NamedEvent::Open(name);
        EXPECT_TRUE(std::filesystem::exists("/dev/shm/sem." + name));

        EXPECT_FALSE(opened.Wait(0));
        created.Set();
        created.Set();  // an event, not a count
        EXPECT_TRUE(opened.Wait(1000));
        // The successful wait used up the signal, and the second Set had added nothing to it.
        EXPECT_FALSE(opened.Wait(0));
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + name));
}

}  // namespace
