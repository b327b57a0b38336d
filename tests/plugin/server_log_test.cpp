// The log of a server started for hosts: what is written to its descriptor, by the server and by the
// programs it starts, lands in the log whole and in order, after what an earlier server left there, and
// the log and the one before it stay within their bound.

#include "plugin/server/server_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kernel/unique_fd.h"
#include "tests/support/local_server.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(int fd, const std::string& text) {
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

class ServerLogTest : public testing::Test {
protected:
    const fs::path m_folder = testing_support::MakePrivateFolder("quenvar-log");
    const fs::path m_log = m_folder / "Quenvar.log";
    // Stands in for standard error.
    const platform::UniqueFd m_fd{open("/dev/null", O_WRONLY | O_CLOEXEC)};

    ~ServerLogTest() override { fs::remove_all(m_folder); }
};

TEST_F(ServerLogTest, KeepsWhatIsThereAndTakesTheLinesOfTheProgramsItStarts) {
    { std::ofstream(m_log) << "an earlier server\n"; }
    {
        const server::ServerLog log(m_log, server::ServerLog::kBound, m_fd.Get());
        Write(m_fd.Get(), "the server\n");
        const pid_t child = fork();
        if (child == 0) {
            static constexpr char kLine[] = "a renderer\n";
            _exit(write(m_fd.Get(), kLine, sizeof kLine - 1) == sizeof kLine - 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
    }
    EXPECT_EQ(Contents(m_log), "an earlier server\nthe server\na renderer\n");
    // Once the log has gone, its descriptor writes nowhere.
    Write(m_fd.Get(), "after\n");
    EXPECT_EQ(Contents(m_log).find("after"), std::string::npos);
}

TEST_F(ServerLogTest, PastItsBoundALogBeginsAfreshAndTheOneBeforeIsKept) {
    constexpr std::uintmax_t kBound = 1000;
    std::string all;
    {
        const server::ServerLog log(m_log, kBound, m_fd.Get());
        for (int k = 0; k < 40; ++k) {
            const std::string line = "line " + std::to_string(k) + " " + std::string(90, 'x') + "\n";
            all += line;
            Write(m_fd.Get(), line);
            // One read of the log's each, so that the bound is met between lines.
            usleep(2000);
        }
    }
    const std::string before = Contents(m_log.string() + ".1"), now = Contents(m_log);
    EXPECT_LE(before.size(), kBound);
    EXPECT_LE(now.size(), kBound);
    EXPECT_GT(now.size(), 0u);
    // The last lines, whole and in order, and nothing else: no runs of NUL bytes from a stale offset.
    EXPECT_TRUE(all.ends_with(before + now));
    EXPECT_EQ(std::count(now.begin(), now.end(), '\0') + std::count(before.begin(), before.end(), '\0'), 0);
    EXPECT_TRUE(now.starts_with("line ")) << now;
    EXPECT_EQ(fs::status(m_log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ServerLogTest, ALogThatCannotBeOpenedLeavesTheDescriptorAlone) {
    fs::create_directory(m_log);
    EXPECT_THROW(server::ServerLog(m_log, server::ServerLog::kBound, m_fd.Get()), std::system_error);
    EXPECT_EQ(fcntl(m_fd.Get(), F_GETFD), FD_CLOEXEC);
}

}  // namespace
