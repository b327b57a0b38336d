// Where the element finds the renderer, and the work thread's tick.

#include "plugin/link/renderer_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugin/link/work_thread_link.h"

namespace {

namespace fs = std::filesystem;

class Folder {
public:
    explicit Folder(const std::string& tag)
        : m_path(fs::temp_directory_path() / ("quenvar-" + tag + "-" + std::to_string(getpid()))) {
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }
    fs::path Put(const char* name, bool executable) {
        const fs::path file = m_path / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file,
                        executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return file;
    }

private:
    fs::path m_path;
};

TEST(RendererProgram, ChosenThenBesideTheModuleThenAbsolutePathFolders) {
    Folder module("module"), first("path-a"), second("path-b"), relative("path-rel");
    const fs::path inSecond = second.Put("Vitrel", true);
    first.Put("Vitrel", false);  // not a program: skipped
    const std::string path = "relative/bin::" + first.Path().string() + ":" + second.Path().string();

    EXPECT_EQ(plugin::link::FindRenderer("/opt/chosen", module.Path(), path), "/opt/chosen");
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, module.Path(), path), inSecond.string());
    EXPECT_EQ(plugin::link::FindRenderer("", module.Path(), path), inSecond.string());
    const fs::path beside = module.Put("Vitrel", true);
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, module.Path(), path), beside.string());
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, {}, "relative/bin:"), "");

    // The module holding the element here is the test program itself.
    EXPECT_EQ(plugin::link::ModuleFolder(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(WorkThread, TickPeriodIsTheTruncatedPicturePeriodOfAtLeastOneMillisecond) {
    const struct {
        double fps;
        long long milliseconds;
    } cases[] = {{25, 40}, {30, 33}, {29.97, 33}, {50, 20}, {1000, 1}, {5000, 1}, {1e-300, 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(plugin::link::TickPeriod(c.fps).count(), c.milliseconds) << c.fps;
}

// The beat keeps the renderer's rate exactly where the renderer takes it, and stays a sane beat elsewhere.
TEST(WorkThread, TheBeatIsTheHostsOwnRateWhereTheRendererTakesIt) {
    const struct {
        double fps;
        double beat;
    } cases[] = {{25, 25},     {29.97, 29.97}, {59.94, 59.94},           {0.1, 0.1},
                 {1000, 1000}, {5000, 1000},   {0, 1000.0 / 2147483647}, {-25, 1000}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(plugin::link::TickRate(c.fps), c.beat) << c.fps;
}

}  // namespace
