// titlehost --offline with the real element and renderer: every picture at its page time with the timed
// action in its picture, the same bytes from two runs (one in titlehost's process, one through the server),
// the files ffmpeg writes as ffprobe reads them, and a run stopped in the middle that leaves nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/offline_run.h"
#include "host/titlehost/host_options.h"
#include "tests/support/local_server.h"
#include "tests/support/offline_stamps.h"
#include "tests/support/processes.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Titlehost;
namespace fs = std::filesystem;

// Starts titlehost as a child process with offline arguments and judges it from outside, by its
// exit code, its standard error, the raw pictures on standard output and the files it leaves. The
// fixture hands a test a folder of its own and removes it afterwards. Pictures are checked by
// indexing into the raw stream, encoded files by asking ffprobe, and a stopped run by looking for
// processes and shared memory names that outlived it. Process ids have to be collected while the
// run is still alive, since the checks after its end depend on them.
constexpr int kWidth = 720, kHeight = 64;
const std::string kStampPage = std::string(TEST_PAGES_DIR) + "/offline_stamp.html";
const std::string kSize = std::to_string(kWidth) + "x" + std::to_string(kHeight);

class TitlehostOffline : public testing::Test {
protected:
    // The skip returns from here before the folder is named or made, and the test body does not
    // run. The process id in the name keeps test processes running side by side apart, and
    // clearing the folder first drops what an earlier process with the same id left.
    void SetUp() override {
        const char* engine = std::getenv("VITREL_ENGINE");
        if (engine != nullptr && std::string(engine) == "qtwebengine")
            GTEST_SKIP() << "titlehost asks for the chromium engine in an offline run, whatever the default";
        m_folder = fs::temp_directory_path() / ("titlehost-offline-" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

// What ffprobe says of the first video stream of `file`, KEY=VALUE each.
std::map<std::string, std::string> Probe(const fs::path& file) {
    // With -count_frames ffprobe decodes the stream, so nb_read_frames is a real count and not
    // what the container claims.
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,pix_fmt,nb_read_frames,r_frame_rate:stream_tags=alpha_mode:"
        "format=duration -of default=noprint_wrappers=1 '" +
        file.string() + "'";
    std::map<std::string, std::string> found;
    // The exit status of ffprobe is not looked at: if it fails, keys are missing from the map and
    // the caller's comparisons fail instead.
    const std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    char line[512];
    while (out && std::fgets(line, sizeof line, out.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // Splits at the first equals sign and skips lines without one. Stream tags keep their
        // prefix, so the key is TAG:alpha_mode.
        if (const std::size_t equals = text.find('='); equals != std::string::npos)
            found[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return found;
}

TEST_F(TitlehostOffline, EveryPictureAtItsPageTimeAndTwoRunsGiveTheSameBytes) {
    constexpr int kPictures = 30;
    const frame::OfflineRun run{25, 1, 0, kPictures, 0};
    // Returns the raw stream of one run. The checks inside are EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    const auto runOnce = [&](const std::string& tag, bool inProcess) {
        std::vector<std::string> arguments = {kStampPage,         "--offline",
                                              "--size",           kSize,
                                              "--filters",        "off",
                                              "--frames",         std::to_string(kPictures),
                                              "--call",           "0.6 update #ff0000",
                                              "--png-dir",        (m_folder / tag).string(),
                                              "--png-every-tick", "--bgra",
                                              "straight"};
        if (inProcess) arguments.push_back("--in-process");
        Titlehost host(arguments);
        EXPECT_EQ(host.Wait(), host::kExitOk) << host.Err();
        EXPECT_NE(host.Err().find("30/30 pictures"), std::string::npos) << host.Err();
        // At 25 pictures a second the last of 30, number 29, stands at 29 / 25 = 1.16 s.
        EXPECT_NE(host.Err().find("page time 0.0000 s to 1.1600 s"), std::string::npos) << host.Err();
        EXPECT_NE(host.Err().find("actions done 1 failed 0"), std::string::npos) << host.Err();
        return host.Out();
    };
    const std::string raw = runOnce("first", true);
    // 30 x 720 x 64 x 4 = 5529600 bytes. This has to stop the test on a mismatch, because pixelAt
    // below reads without a bounds check.
    ASSERT_EQ(raw.size(), std::size_t{kPictures} * kWidth * kHeight * 4);
    testing_support::OfflineStamps stamps(run);
    for (int n = 0; n < kPictures; ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        // The pictures follow one another without headers, so picture n starts n x 64 rows down.
        // Pixel (700, 24) of picture 15 is in row 984, at byte (984 x 720 + 700) x 4 = 2836720.
        const auto pixelAt = [&](int x, int y) {
            return reinterpret_cast<const std::uint8_t*>(raw.data()) +
                   ((static_cast<std::size_t>(n) * kHeight + y) * kWidth + x) * 4;
        };
        stamps.Check(n, kWidth, kHeight, pixelAt);
        // The update at 0.6 s shows first in picture 15.
        const std::uint8_t* told = pixelAt(700, 24);
        // Bytes are in the order B, G, R, A, so index 2 is red and index 1 green. The comparison
        // works both ways: picture 15 (15 / 25 = 0.6 s) and later must be red, and an earlier one
        // must not be.
        EXPECT_EQ(told[2] == 255 && told[1] == 0, n >= 15);
    }
    EXPECT_GE(stamps.FirstStamped(), 0);
    EXPECT_LE(stamps.FirstStamped(), 2);

    const testing_support::ScopedLocalServer server;
    // Compared inside EXPECT_TRUE so that a difference prints the message and not megabytes of
    // pixels.
    EXPECT_TRUE(runOnce("again", false) == raw) << "the second run, through the server, differs";
    for (int n = 0; n < kPictures; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "tick_%06d.png", n);
        const QImage once(QString::fromStdString((m_folder / "first" / name).string()));
        const QImage again(QString::fromStdString((m_folder / "again" / name).string()));
        // Two null images compare equal, so without this check a file missing from both folders
        // would pass.
        ASSERT_FALSE(once.isNull()) << name;
        EXPECT_TRUE(once == again) << name;
    }
}

TEST_F(TitlehostOffline, FfmpegWritesEachContainerWithAlphaEveryPictureAndTheRunsLength) {
    struct Case {
        const char* file;
        const char* codec;
        const char* alpha;  // the key and value that say the stream has alpha
    };
    for (const Case& c :
         {Case{"title.mov", "prores", "pix_fmt=yuva444p12le"}, Case{"title.webm", "vp9", "TAG:alpha_mode=1"},
          Case{"title.mkv", "ffv1", "pix_fmt=bgra"}}) {
        SCOPED_TRACE(c.file);
        const fs::path file = m_folder / c.file;
        Titlehost host({kStampPage, "--offline", "--in-process", "--size", "160x90", "--fps", "30000/1001",
                        "--frames", "12", "--out", file.string(), "-q"});
        ASSERT_EQ(host.Wait(), host::kExitOk) << host.Err();
        // Not const, because operator[] adds an empty value for a key ffprobe did not report,
        // which then fails its comparison.
        std::map<std::string, std::string> probed = Probe(file);
        EXPECT_EQ(probed["codec_name"], c.codec);
        const std::string alpha(c.alpha);
        const std::size_t equals = alpha.find('=');
        EXPECT_EQ(probed[alpha.substr(0, equals)], alpha.substr(equals + 1));
        EXPECT_EQ(probed["nb_read_frames"], "12");
        EXPECT_EQ(probed["r_frame_rate"], "30000/1001");
        // 12 pictures of 1001 / 30000 s last 0.4004 s. The tolerance leaves room for a duration
        // rounded to milliseconds.
        EXPECT_NEAR(std::atof(probed["duration"].c_str()), 12 * 1001 / 30000.0, 0.001) << probed["duration"];
    }
    // An ffmpeg that fails (here one that says why and ends) is its last line, and the run fails with the
    // output's code.
    const fs::path failing = m_folder / "bin";
    fs::create_directories(failing);
    {
        // The inner block closes the script before it is run: Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream script(failing / "ffmpeg");
        script
            << "#!/bin/sh\necho 'a first complaint' >&2\necho \"Unknown encoder 'prores_ks'\" >&2\nexit 8\n";
    }
    fs::permissions(failing / "ffmpeg", fs::perms::owner_all);
    // Set only after the loop above, which needs the real ffmpeg and ffprobe. The script manages
    // without a search path, as it names /bin/sh in full and uses only shell built-ins.
    const testing_support::ScopedEnvironmentValue path("PATH", failing.string());
    Titlehost refused({kStampPage, "--offline", "--in-process", "--size", "160x90", "--frames", "50", "--out",
                       (m_folder / "failed.mov").string(), "-q"});
    EXPECT_EQ(refused.Wait(), host::kExitOutputFailed) << refused.Err();
    EXPECT_NE(refused.Err().find("titlehost: ffmpeg could not write " + (m_folder / "failed.mov").string() +
                                 ": Unknown encoder 'prores_ks'\n"),
              std::string::npos)
        << refused.Err();
}

TEST_F(TitlehostOffline, ARunStoppedInTheMiddleLeavesNoProcessAndNoName) {
    // Until stopped, into ffmpeg: the renderer, its helpers and ffmpeg are all titlehost's own.
    Titlehost host({kStampPage, "--offline", "--in-process", "--size", "320x180", "--out",
                    (m_folder / "stopped.mkv").string()});
    const std::optional<testing_support::RendererSeen> renderer =
        testing_support::WaitForRenderer(host.Pid());
    ASSERT_TRUE(renderer) << host.Err();
    // Waits for a progress line about pictures, so that the signal lands in the middle of the run;
    // -q is left out for this.
    ASSERT_TRUE(
        testing_support::Eventually([&] { return host.Err().find(" pictures ") != std::string::npos; }, 30s))
        << host.Err();
    std::vector<pid_t> encoders;
    // Found before the signal, while ffmpeg is still a child of titlehost. A process that has just
    // ended can have an empty command line, hence the check before line[0].
    for (const pid_t child : testing_support::ChildrenOf(host.Pid()))
        if (const std::vector<std::string> line = testing_support::CommandLine(child);
            !line.empty() && line[0].ends_with("ffmpeg"))
            encoders.push_back(child);
    ASSERT_EQ(encoders.size(), 1u);
    host.Signal(SIGINT);
    EXPECT_EQ(host.Wait(), host::kExitOk) << host.Err();
    EXPECT_TRUE(testing_support::LeftNothing(*renderer));
    EXPECT_TRUE(testing_support::Eventually([&] { return testing_support::Gone(encoders[0]); }));
    for (const auto& entry : fs::directory_iterator("/dev/shm"))
        EXPECT_EQ(entry.path().filename().string().find(std::to_string(host.Pid())), std::string::npos)
            << entry.path();
}

}  // namespace
