// Killing a server ends the real renderer it started, and the renderer's helper processes with it; killing
// the renderer ends its engine, and an engine shell that is killed ends its renderer: nothing is left.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/server_kill.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Descendants;
using testing_support::Eventually;
using testing_support::StillRunning;

const std::string kPages = TEST_PAGES_DIR;

TEST(VitrelLifetime, KillingTheServerEndsTheRendererAndItsHelpers) {
    testing_support::ExpectKillingTheServerEndsItsRenderer(VITREL_PATH, kPages + "/blocks.html");
}

// The processes below a renderer that paints, itself included.
struct PaintingRenderer {
    testing_support::Region region{{64, 48}};
    testing_support::ErrorLog log;
    testing_support::ChildProcess vitrel{testing_support::VitrelArguments(region, kPages + "/blocks.html"),
                                         log.Path()};
    std::vector<pid_t> tree;

    bool Painted() {
        if (!region.WaitForPicture(20s)) return false;
        tree = Descendants(vitrel.Pid());
        tree.push_back(vitrel.Pid());
        return true;
    }
};

// Orphans come to this process, so that it sees them end; what a killed process cannot reap comes too.
class VitrelEngineLifetime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

TEST_F(VitrelEngineLifetime, NothingOfTheEngineOutlivesAKilledRenderer) {
    PaintingRenderer renderer;
    ASSERT_TRUE(renderer.Painted());
    renderer.vitrel.Kill();
    EXPECT_TRUE(Eventually([&] { return StillRunning(renderer.tree).empty(); }, 20s))
        << StillRunning(renderer.tree).size() << " of " << renderer.tree.size() << " left";
}

TEST_F(VitrelEngineLifetime, AKilledEngineShellEndsItsRendererAndLeavesNothing) {
    PaintingRenderer renderer;
    ASSERT_TRUE(renderer.Painted());
    // The headless shell's browser process is the renderer's child that is no zygote or helper.
    pid_t shell = -1;
    for (const pid_t child : testing_support::ChildrenOf(renderer.vitrel.Pid())) {
        const std::vector<std::string> arguments = testing_support::CommandLine(child);
        if (!arguments.empty() && arguments[0].find("chromium-headless-shell") != std::string::npos &&
            arguments[0].find("--type=") == std::string::npos)
            shell = child;
    }
    if (shell < 0) GTEST_SKIP() << "the renderer runs no browser shell on this engine";
    kill(shell, SIGKILL);
    const std::optional<int> code = renderer.vitrel.WaitForExit(20s);
    ASSERT_TRUE(code.has_value()) << "the renderer goes on without its engine";
    EXPECT_NE(*code, 0);
    EXPECT_TRUE(renderer.log.WaitForLine("the renderer ends too", 5s));
    EXPECT_TRUE(Eventually([&] { return StillRunning(renderer.tree).empty(); }, 20s))
        << StillRunning(renderer.tree).size() << " of " << renderer.tree.size() << " left";
}

}  // namespace
