/*
 * Checks on the real file system that a private folder is made, or accepted if it already fits,
 * and that an unfit one is refused with its reason. An empty answer means the folder can be used.
 * Each test works inside a base folder named after the process id, which is removed afterwards.
 */
#include "renderer/engine/qt/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using engine::qt::MakePrivateFolder;
namespace fs = std::filesystem;

class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_base); }
    void TearDown() override { fs::remove_all(m_base); }

    // Looks at the entry itself and does not follow a link, and keeps just the permission bits.
    static mode_t Mode(const fs::path& path) {
        struct stat status {};
        lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    const fs::path m_base =
        fs::temp_directory_path() / ("quenvar-runtime-folder-" + std::to_string(getpid()));
    // Built from the base folder, so it has to be declared after it. It is not created in the
    // setup.
    const fs::path m_folder = m_base / "vitrel-runtime";
};

TEST_F(RuntimeFolderTest, AFreshFolderIsMadePrivateWhateverTheUmask) {
    // This mask would cut a folder made with 0700 down to 0500, so the mode has to be set apart
    // from the creation. The mask belongs to the whole process and is put back before anything is
    // checked.
    const mode_t previous = umask(0277);
    const std::string refusal = MakePrivateFolder(m_folder);
    umask(previous);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(Mode(m_folder), 0700u);
    // Found again as made: used.
    EXPECT_EQ(MakePrivateFolder(m_folder), "");
}

TEST_F(RuntimeFolderTest, AFolderNotPrivatelyOursIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::string refusal;
    };
    const Case cases[] = {
        {"open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             // The mode is set separately because the umask would cut the one given at creation.
             chmod(p.c_str(), 0755);
         },
         "others can enter it (mode 0755)"},
        {"writable by its group",
         [](const fs::path& p) {
             fs::create_directory(p);
             chmod(p.c_str(), 0770);
         },
         "others can enter it (mode 0770)"},
        {"a link to a private folder",
         [this](const fs::path& p) {
             fs::create_directory(m_base / "elsewhere");
             // The target is private itself, so the refusal can come only from the link.
             chmod((m_base / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(m_base / "elsewhere", p);
         },
         "it is not a folder"},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "it is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_folder);
        c.prepare(m_folder);
        const mode_t before = Mode(m_folder);
        EXPECT_EQ(MakePrivateFolder(m_folder), c.refusal);
        // A refusal must not repair the folder: its mode stays as found.
        EXPECT_EQ(Mode(m_folder), before);
    }
}

TEST_F(RuntimeFolderTest, AnotherUsersFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
    fs::create_directory(m_folder);
    // The mode is right, which leaves the owner as the one reason to refuse.
    chmod(m_folder.c_str(), 0700);
    ASSERT_EQ(chown(m_folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(MakePrivateFolder(m_folder), "it belongs to another user (uid 65534)");
}

}  // namespace
