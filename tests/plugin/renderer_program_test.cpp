// Where the element finds the renderer, and the work thread's tick.

#include "plugin/link/renderer_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// A temporary folder that exists as long as the object and is removed with everything in it. The
// process id in the name keeps parallel runs apart, and the tag separates folders within one run.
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
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before its permissions change.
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
    // Four entries are tried in order: a relative one and an empty one, both ignored, then first,
    // whose file is not executable, then second, which supplies the match.
    const std::string path = "relative/bin::" + first.Path().string() + ":" + second.Path().string();

    EXPECT_EQ(plugin::link::FindRenderer("/opt/chosen", module.Path(), path), "/opt/chosen");
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, module.Path(), path), inSecond.string());
    // An empty choice counts as none, just like a null one.
    EXPECT_EQ(plugin::link::FindRenderer("", module.Path(), path), inSecond.string());
    // Created only now, because from here on it takes precedence over the match in second.
    const fs::path beside = module.Put("Vitrel", true);
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, module.Path(), path), beside.string());
    EXPECT_EQ(plugin::link::FindRenderer(nullptr, {}, "relative/bin:"), "");

    // The module holding the element here is the test program itself.
    EXPECT_EQ(plugin::link::ModuleFolder(), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
