// The names of titlehost's events: what is one, and which are left over by hosts that were killed.

#include "host/basics/host_event_names.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/kernel/named_event.h"

namespace {

TEST(HostEventNames, OnlyTitlehostsEventObjectsNameAHost) {
    const struct {
        const char* objectName;
        pid_t host;
    } cases[] = {
        {"sem.titlehost-1234-1", 1234}, {"sem.titlehost-1234-17", 1234}, {"titlehost-1234-1", 0},
        {"sem.titlehost-1234", 0},      {"sem.titlehost-1234-", 0},      {"sem.titlehost--1-1", 0},
        {"sem.titlehost-x-1", 0},       {"sem.remote-1234-1", 0},        {"sem.titlehost-1234-1x", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(host::HostOfEventObject(c.objectName), c.host) << c.objectName;
    const std::string mine = host::NewHostEventName();
    EXPECT_EQ(host::HostOfEventObject("sem." + mine), getpid());
    EXPECT_NE(host::NewHostEventName(), mine);
}

TEST(HostEventNames, NamesOfHostsThatEndedAreRemovedOthersStay) {
    // A host that ended without removing its event's name.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    auto exists = [](const std::string& name) { return std::filesystem::exists("/dev/shm/sem." + name); };
    const std::string left = "titlehost-" + std::to_string(ended) + "-1";
    // The first process always runs (the count only keeps parallel runs of this test apart).
    const std::string live = "titlehost-1-" + std::to_string(getpid());
    const std::string own = host::NewHostEventName();
    platform::NamedEvent leftEvent = platform::NamedEvent::Create(left);
    platform::NamedEvent liveEvent = platform::NamedEvent::Create(live);
    platform::NamedEvent ownEvent = platform::NamedEvent::Create(own);

    EXPECT_GE(host::RemoveStaleHostEventNames(), 1);
    EXPECT_FALSE(exists(left));
    EXPECT_TRUE(exists(live));
    EXPECT_TRUE(exists(own));
}

}  // namespace
