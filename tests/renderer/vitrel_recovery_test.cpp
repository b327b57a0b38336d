// The real renderer keeps its page on air when the page's process is lost, stuck or too large: one line
// on standard error says what happened, and pictures of the page come again.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/vitrel_region.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::ErrorLog;
using testing_support::Region;
using testing_support::VitrelArguments;

const std::string kPages = TEST_PAGES_DIR;
// Pixels are 0xAARRGGBB, so 0xFFFF0000 is opaque red.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

TEST(VitrelRecovery, ALostPageProcessIsReportedAndThePageComesBack) {
    struct Case {
        int signal;
        std::string what;
    };
    // The words after the page's address in the expected line; 9 and 11 are the numbers of SIGKILL
    // and SIGSEGV.
    const Case cases[] = {{SIGKILL, "was killed (signal 9)"}, {SIGSEGV, "crashed (signal 11)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Region region({64, 48});
        ErrorLog log;
        ChildProcess vitrel(VitrelArguments(region, kPages + "/autoplay.html"), log.Path());
        // Red until the video plays, then green: either is the page.
        ASSERT_TRUE(region.WaitForPicture(
            [](const Region& r) { return r.Centre() == kRed || r.Centre() == kGreen; }, 20s));
        // Taken before the signal, so that the process ids can be compared after the reload;
        // exactly one entry makes pages[0] the page's process.
        const std::vector<pid_t> pages = testing_support::PageProcesses(vitrel.Pid());
        ASSERT_EQ(pages.size(), 1u);
        kill(pages[0], c.signal);

        ASSERT_TRUE(log.WaitForLine("loading the page again", 20s));
        // The whole list is compared, so a second report fails the test as surely as a wrong
        // wording.
        EXPECT_EQ(log.LinesWith("Vitrel: the page"),
                  std::vector<std::string>{"Vitrel: the page process of " + kPages + "/autoplay.html " +
                                           c.what + "; loading the page again"});
        // The lost process may have left a green picture behind; once cleared, green at the centre
        // must have been written after this point.
        region.Fill(0);
        EXPECT_TRUE(region.WaitForCentre(kGreen, 20s)) << "the page again, its video started again";
        const std::vector<pid_t> now = testing_support::PageProcesses(vitrel.Pid());
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(now[0], pages[0]);
    }
}

TEST(VitrelRecovery, AStuckOrHoardingPageIsEndedAndLoadedAgain) {
    struct Case {
        std::string page;
        std::vector<std::string> switches;
        std::string line;
    };
    // Each line stops before "; loading the page again", which the comparison below appends. The
    // 256 in the switch and in the message must change together.
    const Case cases[] = {
        {"stuck_once.html",
         {},
         "Vitrel: the page " + kPages + "/stuck_once.html stopped answering and its page process was ended"},
        {"hoard_once.html",
         {"--page-memory-limit=256"},
         "Vitrel: the page process of " + kPages +
             "/hoard_once.html went over its memory limit of 256 MiB and was ended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Region region({64, 48});
        ErrorLog log;
        ChildProcess vitrel(VitrelArguments(region, kPages + "/" + c.page, c.switches), log.Path());
        // Red shows the first load was on air; the later green then needs no clearing of the
        // region to count as new.
        ASSERT_TRUE(region.WaitForCentre(kRed, 20s));
        // No signal is sent here: the renderer has to notice the page and end its process by
        // itself.
        ASSERT_TRUE(log.WaitForLine("loading the page again", 60s));
        EXPECT_EQ(log.LinesWith("Vitrel: the page"),
                  std::vector<std::string>{c.line + "; loading the page again"});
        EXPECT_TRUE(region.WaitForCentre(kGreen, 20s));
    }
}

// A page that sends itself on without end is said once and held to the page-recovery pace: a handful of
// loads in seconds where it would have made a hundred, its last one on air meanwhile.
TEST(VitrelRecovery, APageThatLoadsItselfWithoutEndIsSaidOnceAndSlowed) {
    Region region({16, 16});
    ErrorLog log;
    ChildProcess vitrel(VitrelArguments(region, kPages + "/self_loading.html"), log.Path());
    ASSERT_TRUE(log.WaitForLine("loads itself again and again", 20s));
    std::this_thread::sleep_for(6s);
    const unsigned char* pixel = region.PixelBytes(8, 8);
    EXPECT_EQ(pixel[1], 255) << "the page is on air";
    EXPECT_GE(pixel[0], 2);
    EXPECT_LE(pixel[0], 10) << "loads of its own";
    EXPECT_EQ(log.LinesWith("loads itself").size(), 1u);
    EXPECT_EQ(
        log.LinesWith("Vitrel: the page " + kPages + "/self_loading.html loads itself again and again (now ")
            .size(),
        1u);
    EXPECT_FALSE(vitrel.WaitForExit(0ms));
}

}  // namespace
