// titlehost's actions through the server: ten thousand lines at once all carried out in order, a clock
// that keeps its steps while the server is stopped and actions keep coming, and an element made anew after
// its server was killed that begins where the page was, with what the old one never answered lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/titlehost/host_options.h"
#include "tests/support/local_server.h"
#include "tests/support/processes.h"
#include "tests/support/recorded_actions.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/stopped_process.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::Titlehost;
namespace fs = std::filesystem;

fs::path FreshPath(const std::string& tag) {
    const fs::path path =
        fs::temp_directory_path() / ("host-actions-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(path);
    return path;
}

bool Says(const Titlehost& host, const std::string& text) {
    return host.Err().find(text) != std::string::npos;
}

// The counts of the last progress line that has them: done, and otherwise.
std::pair<long, long> ActionCounts(const Titlehost& host) {
    const std::string err = host.Err();
    const std::size_t at = err.rfind("  actions done ");
    if (at == std::string::npos) return {0, 0};
    long done = 0;
    long failed = 0;
    std::sscanf(err.c_str() + at, "  actions done %ld failed %ld", &done, &failed);
    return {done, failed};
}

// A named pipe the test writes action lines into while titlehost reads them.
class CueFifo {
public:
    CueFifo() : m_path(FreshPath("cues")) {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        // Open for both ends, so that neither this nor titlehost's open waits for the other.
        m_writer = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(m_writer, 0);
    }
    ~CueFifo() {
        close(m_writer);
        fs::remove(m_path);
    }
    const fs::path& Path() const { return m_path; }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(write(m_writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    fs::path m_path;
    int m_writer = -1;
};

class HostActions : public testing::Test {
protected:
    const testing_support::RecordedActions m_received;  // also makes the fake renderer the server's
    const testing_support::ScopedLocalServer m_server;
};

// The element keeps at most 1024 actions waiting for its renderer; with the renderer stopped, ten thousand
// lines are many more than that, and none may be lost or overtaken.
TEST_F(HostActions, TenThousandCommandLinesAllReachThePageInOrder) {
    constexpr int kLines = 10'000;
    CueFifo cues;
    Titlehost run({"fake:alternate", "--size", "64x36", "--commands", cues.Path().string()});
    ASSERT_TRUE(Eventually([&] { return m_server.ServerPid() > 0; }, 30s)) << run.Err();
    const std::optional<testing_support::RendererSeen> renderer =
        testing_support::WaitForRenderer(m_server.ServerPid());
    ASSERT_TRUE(renderer);
    testing_support::StoppedProcess stopped(renderer->pid);
    ASSERT_TRUE(stopped.Stopped());
    // The pipe holds only so much: the writing waits while titlehost's reading does.
    std::jthread writer([&] {
        for (int k = 1; k <= kLines; ++k) cues.Send("call count " + std::to_string(k));
    });
    std::this_thread::sleep_for(2s);
    stopped.Continue();
    writer.join();
    ASSERT_TRUE(Eventually(
        [&] {
            const auto [done, failed] = ActionCounts(run);
            return done + failed >= kLines;
        },
        120s))
        << run.Err().substr(0, 4000);
    EXPECT_EQ(ActionCounts(run), std::make_pair(long{kLines}, 0L));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), host::kExitOk);
    EXPECT_FALSE(Says(run, "skipped")) << run.Err().substr(0, 4000);
    EXPECT_FALSE(Says(run, "titlehost: action ")) << run.Err().substr(0, 4000);

    const std::vector<nlohmann::json> calls = m_received.Of({"call"});
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kLines));
    for (int k = 0; k < kLines; ++k) ASSERT_EQ(calls[k]["text"], std::to_string(k + 1)) << k;
}

// Stopped, the server answers nothing until its watch gives up on it; the clock never waits for it, also
// not for the actions it queues meanwhile. Its steps are the files' times of the pictures it puts on air at
// every tick.
TEST_F(HostActions, TheClockKeepsItsStepsWhileTheServerIsStoppedAndActionsKeepComing) {
    const fs::path folder = FreshPath("ticks");
    CueFifo cues;
    std::vector<std::string> arguments{"fake:alternate",
                                       "--size",
                                       "64x36",
                                       "--fps",
                                       "25",
                                       "--seconds",
                                       "10",
                                       "-q",
                                       "--png-dir",
                                       folder.string(),
                                       "--png-every-tick",
                                       "--commands",
                                       cues.Path().string()};
    // Timed actions every 0.2 s from 2 s on, while the server is stopped among them.
    for (int tenth = 20; tenth <= 80; tenth += 2) {
        arguments.emplace_back("--call");
        arguments.push_back(std::to_string(tenth / 10) + "." + std::to_string(tenth % 10) + " next");
    }
    Titlehost run(arguments);
    const auto tick = [&](int number) {
        char name[32];
        std::snprintf(name, sizeof name, "tick_%06d.png", number);
        return folder / name;
    };
    ASSERT_TRUE(Eventually([&] { return fs::exists(tick(50)); }, 30s)) << run.Err();
    const pid_t server = m_server.ServerPid();
    ASSERT_GT(server, 0);

    // Lines keep coming, as fast as an operator's tool may send them.
    std::jthread sender([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            cues.Send("call titles.show Jane");
            std::this_thread::sleep_for(10ms);
        }
    });
    testing_support::StoppedProcess stopped(server);
    ASSERT_TRUE(stopped.Stopped());
    const bool through = Eventually([&] { return fs::exists(tick(175)); }, 20s);
    stopped.Continue();
    sender.request_stop();
    sender.join();
    ASSERT_TRUE(through) << run.Err();
    EXPECT_NE(run.Wait(), -1) << run.Err();

    // Ticks 50 to 175: the server stopped from the first on, for five seconds.
    constexpr double kPeriod = 0.04;
    std::vector<double> times;
    for (int number = 50; number <= 175; ++number) {
        ASSERT_TRUE(fs::exists(tick(number))) << number;
        times.push_back(
            std::chrono::duration<double>(fs::last_write_time(tick(number)).time_since_epoch()).count());
    }
    double longest = 0;
    for (std::size_t k = 1; k < times.size(); ++k) longest = std::max(longest, times[k] - times[k - 1]);
    const double mean = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
    // A clock that waited for the stopped server would lose seconds at once; the outputs' own thread and a
    // busy machine may cost a few periods.
    EXPECT_LT(longest / kPeriod, 15) << "longest step " << longest << " s";
    EXPECT_GT(mean / kPeriod, 0.8);
    EXPECT_LT(mean / kPeriod, 1.25);
    EXPECT_TRUE(Says(run, "does not answer")) << run.Err();
    fs::remove_all(folder);
}

// The page as the host left it goes to the element made anew: its renderer begins with the last data,
// playing, and with the calls since, and is asked for nothing of that again; what the old element never
// answered is answered lost, and what came meanwhile goes to the new one.
TEST_F(HostActions, AKilledServersElementBeginsWhereThePageWasAndLosesWhatItNeverAnswered) {
    CueFifo cues;
    Titlehost run({"fake:alternate", "--size", "64x36", "--data", "{\"name\":\"Jane\"}", "--commands",
                   cues.Path().string(), "--call", "0 play", "--call", "0.3 update {\"name\":\"John\"}",
                   "--call", "0.6 call silent", "--call", "0.6 call titles.show John"});
    ASSERT_TRUE(Eventually([&] { return ActionCounts(run) == std::make_pair(3L, 0L); }, 30s)) << run.Err();
    const pid_t first = m_server.ServerPid();
    ASSERT_GT(first, 0);
    kill(first, SIGKILL);
    ASSERT_TRUE(Eventually([&] { return Says(run, "has gone"); }, 5s)) << run.Err();
    cues.Send("call titles.hide");
    ASSERT_TRUE(Eventually([&] { return ActionCounts(run) == std::make_pair(4L, 1L); }, 30s)) << run.Err();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), host::kExitOk) << run.Err();

    const std::vector<nlohmann::json> begins = m_received.Of({"begin"});
    ASSERT_EQ(begins.size(), 2u) << run.Err();
    EXPECT_EQ(begins[1]["data"], "{\"name\":\"John\"}");
    EXPECT_EQ(begins[1]["playing"], true);
    std::vector<std::string> replayed;
    for (const nlohmann::json& call : begins[1]["calls"]) replayed.push_back(call.value("name", ""));
    EXPECT_EQ(replayed, (std::vector<std::string>{"silent", "titles.show"}));
    EXPECT_EQ(m_received.Of({"play"}).size(), 1u);
    EXPECT_EQ(m_received.Of({"update"}).size(), 1u);
    const std::vector<nlohmann::json> calls = m_received.Of({"call"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2]["name"], "titles.hide");

    const std::string err = run.Err();
    const std::string lost = "(call) lost: status 503 (the Quenvar server (process " + std::to_string(first) +
                             ") has gone: its connection closed)\n";
    EXPECT_NE(err.find(lost), std::string::npos) << err;
    std::size_t answerLines = 0;
    for (std::size_t at = 0; (at = err.find("titlehost: action ", at)) != std::string::npos; ++at)
        ++answerLines;
    EXPECT_EQ(answerLines, 1u) << err;
}

}  // namespace
