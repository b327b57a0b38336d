// Programs the plug-in starts: started without our descriptors, ended with their whole group, reaped,
// tied to our process and not to the thread that started them.

#include "platform/kernel/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>

#include "tests/support/processes.h"

namespace {

using platform::Process;
using testing_support::ChildrenOf;
using testing_support::Eventually;
using testing_support::Gone;
using testing_support::LiveGroupMembers;
using testing_support::ReadProcess;

TEST(Process, RunsWithoutOurDescriptorsAndEndsWithItsGroup) {
    // A descriptor a host forgot to mark close-on-exec: the program must not hold it, or the pipe would
    // never report its end.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    Process shell = Process::Start({"/bin/sh", "-c", "sleep 60 & sleep 60 & wait"});
    const pid_t pid = shell.Id();
    ASSERT_GT(pid, 0);
    close(pipeEnds[1]);
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0) << "the program holds our pipe";
    close(pipeEnds[0]);

    ASSERT_TRUE(Eventually([&] { return LiveGroupMembers(pid).size() == 3; }));
    EXPECT_EQ(ReadProcess(pid)->group, pid);
    EXPECT_NE(getpgrp(), pid);

    shell.Terminate();
    EXPECT_EQ(shell.Id(), -1);
    EXPECT_TRUE(Eventually([&] { return LiveGroupMembers(pid).empty(); }));
    EXPECT_TRUE(Eventually([&] { return Gone(pid); })) << "not reaped";
}

TEST(Process, PassedDescriptorsBecomeThreeAndFourAndNothingElseOfOursGoes) {
    // In at 3, out at 4, whatever numbers they have here (4 and 3 on purpose: swapped), and one descriptor
    // not passed that the program must not hold.
    int in[2], out[2], other[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(other), 0);
    Process copier = Process::Start(
        {"/bin/sh", "-c", "head -c 5 <&3 >&4; exec 4>&-; echo noise; echo noise >&2; sleep 60"},
        {in[0], out[1]}, true);
    close(in[0]);
    close(out[1]);
    close(other[1]);
    ASSERT_EQ(write(in[1], "hello", 5), 5);
    close(in[1]);
    std::string got;
    char buffer[16];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(got, "hello") << "standard output is quiet, and only 4 leads here";
    fcntl(other[0], F_SETFL, O_NONBLOCK);
    char byte;
    EXPECT_EQ(read(other[0], &byte, 1), 0) << "the program holds a descriptor that was not passed";
    close(out[0]);
    close(other[0]);
    copier.Terminate();
}

TEST(Process, EndedSaysHowItEndedReapsItAndTakesItsHelpers) {
    const struct {
        const char* script;
        int signal;  // sent to the program once it runs; 0: none
        platform::ExitStatus status;
        const char* text;
    } cases[] = {
        {"sleep 60 & exit 3", 0, {platform::ExitStatus::Kind::kExited, 3}, "exited with code 3"},
        {"sleep 60 & exit 0", 0, {platform::ExitStatus::Kind::kExited, 0}, "exited with code 0"},
        {"sleep 60 & wait",
         SIGKILL,
         {platform::ExitStatus::Kind::kSignalled, SIGKILL},
         "was killed by signal 9 (SIGKILL)"},
        {"sleep 60 & kill -TERM $$",
         0,
         {platform::ExitStatus::Kind::kSignalled, SIGTERM},
         "was killed by signal 15 (SIGTERM)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Process program = Process::Start({"/bin/sh", "-c", c.script});
        const pid_t pid = program.Id();
        if (c.signal != 0) {
            ASSERT_TRUE(Eventually([&] { return LiveGroupMembers(pid).size() == 2; }));
            EXPECT_FALSE(program.Ended()) << "running";
            kill(pid, c.signal);
        }
        std::optional<platform::ExitStatus> ended;
        ASSERT_TRUE(Eventually([&] { return (ended = program.Ended()).has_value(); }));
        EXPECT_EQ(*ended, c.status);
        EXPECT_EQ(ended->Describe(), c.text);
        EXPECT_EQ(program.Id(), -1);
        EXPECT_TRUE(Gone(pid)) << "left a zombie";
        EXPECT_TRUE(Eventually([&] { return LiveGroupMembers(pid).empty(); })) << "its helper lives on";
        EXPECT_FALSE(program.Ended()) << "told twice";
    }
    EXPECT_TRUE(Eventually([] { return ChildrenOf(getpid()).empty(); }));
}

TEST(Process, ManyStartsLeaveNoZombie) {
    for (int k = 0; k < 40; ++k) {
        Process sleeper = Process::Start({"/bin/sleep", "60"});
        if (k % 2 == 0) sleeper.Terminate();  // the rest end with their holder
    }
    EXPECT_TRUE(Eventually([] { return ChildrenOf(getpid()).empty(); }));
}

TEST(Process, StartsThatCannotRunThrowTheirReason) {
    const std::filesystem::path notAProgram =
        std::filesystem::temp_directory_path() / ("quenvar-not-a-program-" + std::to_string(getpid()));
    std::ofstream(notAProgram) << "data\n";
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"/nonexistent/Vitrel", ENOENT},
        {notAProgram.string(), EACCES},
        {"/tmp", EACCES},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            Process::Start({c.path});
            ADD_FAILURE() << "started";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error);
        }
    }
    std::filesystem::remove(notAProgram);
    EXPECT_TRUE(Eventually([] { return ChildrenOf(getpid()).empty(); }));
}

TEST(Process, OutlivesTheThreadThatStartedIt) {
    // Elements start renderers on work threads that end at every stop; the renderer must not end with
    // them, only with the process (the server test kills a whole process for that).
    Process sleeper;
    std::thread([&] { sleeper = Process::Start({"/bin/sleep", "60"}); }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto state = ReadProcess(sleeper.Id());
    ASSERT_TRUE(state);
    EXPECT_NE(state->state, 'Z');
    sleeper.Terminate();
    EXPECT_TRUE(Eventually([] { return ChildrenOf(getpid()).empty(); }));
}

}  // namespace
