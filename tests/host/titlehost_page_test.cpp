// titlehost with the real element and the real renderer on a local page.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/titlehost/host_options.h"
#include "platform/kernel/unique_fd.h"
#include "tests/support/killed_host.h"
#include "tests/support/local_server.h"
#include "tests/support/page_colours.h"
#include "tests/support/renderer_seen.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/titlehost_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::LeftNothing;
using testing_support::LinesPageColour;
using testing_support::LinesPageMismatch;
using testing_support::Titlehost;
using testing_support::WaitForRenderer;
namespace fs = std::filesystem;

const std::string kBlocksPage = std::string(TEST_PAGES_DIR) + "/blocks.html";

const std::string kLinesPage = std::string(TEST_PAGES_DIR) + "/lines.html";

fs::path FreshFolder(const char* tag) {
    const fs::path folder =
        fs::temp_directory_path() / (std::string("titlehost-") + tag + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

TEST(TitlehostPage, PutsALocalPageOnAirPixelForPixelThroughTheServer) {
    const testing_support::ScopedLocalServer server;
    const fs::path folder = FreshFolder("blocks");
    // Every new picture is saved; the run is ended once one with the page on it is there (the page paints
    // once; how soon depends on the machine: a sanitizer build is much slower).
    Titlehost run({kLinesPage, "--size", "320x240", "--crop", "10,20,30,40", "--filters", "off", "--seconds",
                   "60", "--png-every", "1", "--png-dir", folder.string(), "--contact-sheet",
                   (folder / "sheet.png").string()});
    const auto renderer = WaitForRenderer([&] { return server.ServerPid(); });
    ASSERT_TRUE(renderer) << run.Err();
    QImage picture;
    const bool painted = testing_support::Eventually(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                const QImage saved(QString::fromStdString(entry.path().string()));
                if (entry.path().filename().string().starts_with("picture_") && !saved.isNull() &&
                    saved.pixel(100, 100) != 0)
                    picture = saved;
            }
            return !picture.isNull();
        },
        60s);
    // The contact sheet samples every half second: two more progress lines (a second each) make sure it
    // has taken the picture before the run is ended.
    const auto progressLines = [&] {
        const std::string err = run.Err();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = err.find("titlehost: announced", at)) != std::string::npos; ++at)
            ++count;
        return count;
    };
    const std::size_t seen = progressLines();
    EXPECT_TRUE(testing_support::Eventually([&] { return progressLines() >= seen + 2; }, 30s)) << run.Err();
    run.Signal(SIGINT);
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    ASSERT_TRUE(painted) << run.Err();

    ASSERT_EQ(picture.size(), QSize(320, 240));
    EXPECT_EQ(LinesPageMismatch(320, 240, 30, 10, [&](int x, int y) { return picture.pixel(x, y); }), "");
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "sheet.png").string())).isNull());
    EXPECT_TRUE(LeftNothing(*renderer));
    fs::remove_all(folder);
}

TEST(TitlehostPage, CtrlCLeavesNoRendererOrRegion) {
    const testing_support::ScopedLocalServer server;
    const fs::path folder = FreshFolder("ctrl-c");
    Titlehost run({kBlocksPage, "--size", "64x48", "-q", "--png-dir", folder.string(), "--png-every", "1"});
    const auto renderer = WaitForRenderer([&] { return server.ServerPid(); });
    ASSERT_TRUE(renderer) << run.Err();
    // Once the page has painted (the first picture, at the renderer's launch, is still empty): a run
    // without a picture of the page ends with an exit code of its own.
    EXPECT_TRUE(testing_support::Eventually([&] { return fs::exists(folder / "picture_000002.png"); }, 30s));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(), host::kExitOk) << run.Err();
    EXPECT_TRUE(LeftNothing(*renderer));
    fs::remove_all(folder);
}

// A local file with a query and a fragment is a page, not a missing file.
TEST(TitlehostPage, ALocalPageWithAQueryAndAFragmentGoesOnAir) {
    const fs::path folder = FreshFolder("query");
    Titlehost run({kLinesPage + "?lang=de#top", "--in-process", "--size", "64x48", "--filters", "off",
                   "--seconds", "8", "--png-every", "1", "--png-dir", folder.string(), "-q"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    // The page among the run's new pictures (the first, at the renderer's launch, is empty).
    bool shown = false;
    for (const auto& file : fs::directory_iterator(folder))
        shown = shown ||
                QImage(QString::fromStdString(file.path().string())).pixel(10, 10) == LinesPageColour(10, 10);
    EXPECT_TRUE(shown);
    fs::remove_all(folder);
}

TEST(TitlehostPage, KillingTheHostEndsItsRendererAndItsHelpers) {
    testing_support::ExpectKillingTheHostEndsItsRenderer(kBlocksPage);
}

// FNV-1a (32 bits) of a text's UTF-8 bytes, as the text-hash page paints it.
std::uint32_t TextHash(const std::string& utf8) {
    std::uint32_t hash = 0x811c9dc5u;
    for (const unsigned char byte : utf8) hash = (hash ^ byte) * 0x01000193u;
    return hash;
}

// The page's actions go host → server → element → renderer → page, the texts exactly as given.
TEST(TitlehostPage, CallsReachThePageThroughTheServerExactlyAsGiven) {
    const testing_support::ScopedLocalServer server;
    const fs::path folder = FreshFolder("actions");
    const std::string first = "quote \" back\\slash </script>\nline \u2028 Ж 🎬";
    const std::string last = "'); update('injected";
    Titlehost run({std::string(TEST_PAGES_DIR) + "/text_hash.html", "--size", "64x20", "--filters", "off",
                   "--seconds", "4", "--png-dir", folder.string(), "--png-at", "1.5,3.5", "-q", "--call",
                   "0 update " + first, "--call", "2 call titles.lower.show " + last});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    EXPECT_EQ(run.Err().find("failed"), std::string::npos) << run.Err();
    const auto hashOn = [&](const char* file) {
        const QImage picture(QString::fromStdString((folder / file).string()));
        std::uint32_t hash = 0;
        for (int k = 0; k < 4; ++k)
            hash |= static_cast<std::uint32_t>(qRed(picture.pixel(10 * k + 5, 5))) << (8 * k);
        return hash;
    };
    EXPECT_EQ(hashOn("at_0001.500s.png"), TextHash(first));
    EXPECT_EQ(hashOn("at_0003.500s.png"), TextHash(last));
    fs::remove_all(folder);
}

}  // namespace

namespace {

// A port of 127.0.0.1 that refuses every connection while the object lives: bound, never listening.
class RefusingPort {
public:
    RefusingPort() : m_socket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    int Port() const { return m_port; }

private:
    platform::UniqueFd m_socket;
    int m_port = 0;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

// Two hosts share one server: what the renderer says of one host's page reaches that host once, as its
// element's line, and neither the other host nor the other host's terminal; the server writes to a log of
// its own. A page that never loaded ends its run with an exit code of its own.
TEST(TitlehostPage, EachHostHearsItsOwnPagesLinesOnceAndTheServerKeepsItsOwnLog) {
    const testing_support::ScopedLocalServer server;
    Titlehost first({kBlocksPage, "--size", "64x48", "-q", "--seconds", "60"});
    ASSERT_TRUE(WaitForRenderer([&] { return server.ServerPid(); })) << first.Err();
    const RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
    Titlehost second({address, "--size", "64x48", "-q", "--seconds", "4"});
    EXPECT_EQ(second.Wait(), host::kExitNotLoaded) << second.Err();
    const std::string line = "TitleError Vitrel: cannot load " + address + ": net::ERR_CONNECTION_REFUSED";
    EXPECT_EQ(Count(second.Err(), line), 1u) << second.Err();
    EXPECT_NE(second.Err().find("titlehost: the page never loaded"), std::string::npos) << second.Err();
    EXPECT_EQ(Count(testing_support::ReadFile(server.Log()), line), 1u);
    first.Signal(SIGINT);
    EXPECT_EQ(first.Wait(), host::kExitOk) << first.Err();
    // The first host started the server, and still heard nothing of the other page, nor any line of the
    // server's or its renderers'.
    EXPECT_EQ(first.Err(), "");
}

// Asked for, the page's console lines and its uncaught errors reach the host with their script and line.
TEST(TitlehostPage, ThePagesConsoleComesWithItsSourceAndLine) {
    const testing_support::ScopedEnvironmentValue verbose("VITREL_VERBOSE", "1");
    const std::string page = std::string(TEST_PAGES_DIR) + "/console_lines.html";
    Titlehost run({page, "--in-process", "--size", "64x48", "-q", "--seconds", "3"});
    EXPECT_EQ(run.Wait(), host::kExitOk) << run.Err();
    const std::string source = "js: file://" + fs::canonical(page).string();
    EXPECT_EQ(Count(run.Err(), "TitleError " + source + ":4: said on line four\n"), 1u) << run.Err();
    EXPECT_EQ(Count(run.Err(), "TitleError " + source + ":5: Uncaught Error: thrown on line five\n"), 1u)
        << run.Err();
}
