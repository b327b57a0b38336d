// The bundled template page (pages/demo/lower_third_template.html) on air through titlehost, driven as a
// title engine drives a plain page: filled in with the host's data, played, its headline brought in with
// next, and stopped.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "host/titlehost/host_options.h"
#include "tests/support/titlehost_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kTemplate = std::string(DEMO_PAGES_DIR) + "/lower_third_template.html";

// At 640 x 360 the strap's plate spans rows 275 to 320 from x = 41, the headline's bar rows 320 to 336.
struct Shown {
    bool strap;
    bool headline;
};
Shown ShownIn(const fs::path& file) {
    const QImage picture =
        QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(picture.isNull()) << file;
    if (picture.isNull()) return {false, false};
    return {qAlpha(picture.pixel(60, 300)) > 200, qAlpha(picture.pixel(60, 330)) > 200};
}

TEST(TitlehostTemplate, TheBundledTemplatePagePlaysItsHeadlineAndStopsAsTheHostSays) {
    const fs::path folder = fs::temp_directory_path() / ("titlehost-template-" + std::to_string(getpid()));
    fs::remove_all(folder);
    testing_support::Titlehost run({kTemplate, "--in-process", "--size", "640x360", "--seconds", "7",
                                    "--png-dir", folder.string(), "--png-at", "1.5,3.2,4.7,6.5", "-q",
                                    "--data", R"({"name": "Jane Doe", "role": "Editor"})", "--call", "2 play",
                                    "--call", "3.5 next", "--call", "5 stop"});
    ASSERT_EQ(run.Wait(), host::kExitOk) << run.Err();
    // Every action was carried out: a failed one is a line of its own.
    EXPECT_EQ(run.Err().find("titlehost: action "), std::string::npos) << run.Err();
    const struct {
        const char* picture;
        Shown expected;
    } cases[] = {{"at_0001.500s.png", {false, false}},
                 {"at_0003.200s.png", {true, false}},
                 {"at_0004.700s.png", {true, true}},
                 {"at_0006.500s.png", {false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const Shown shown = ShownIn(folder / c.picture);
        EXPECT_EQ(shown.strap, c.expected.strap);
        EXPECT_EQ(shown.headline, c.expected.headline);
    }
    fs::remove_all(folder);
}

}  // namespace
