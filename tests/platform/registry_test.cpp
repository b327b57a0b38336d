/*
 * Checks the registry from the tree in memory up to the file that several processes share.
 * RegistryTree holds keys and values and turns into text and back; RegistryStore applies the same
 * operations to a file and answers with Win32 codes; ProgIDFromCLSID then reads what a store
 * wrote. The tests that touch a file hold a ScopedRegistry, whose File() is the default path while
 * the registry variable is set, so it must be declared before a store is used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/com/prog_id.h"
#include "platform/com/task_memory.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/registry_store.h"
#include "tests/support/scoped_registry.h"

namespace {

using platform::RegistryTree;

TEST(RegistryTree, KeysAndValuesAreFoundWithoutRegardToCase) {
    RegistryTree tree;
    ASSERT_EQ(tree.SetValue(L"HKCR\\CLSID\\{A}", L"", L"VqTMExtRTPlugIn Class"), ERROR_SUCCESS);
    ASSERT_EQ(tree.SetValue(L"HKCR\\CLSID\\{A}", L"AppID", L"{B}"), ERROR_SUCCESS);
    // This key was never created by name: it exists because SetValue makes the parents of the key
    // it writes.
    EXPECT_TRUE(tree.KeyExists(L"hkcr\\clsid"));
    EXPECT_EQ(tree.GetValue(L"HKCR\\clsid\\{a}", L""), L"VqTMExtRTPlugIn Class");
    EXPECT_EQ(tree.GetValue(L"HKCR\\CLSID\\{A}", L"appid"), L"{B}");

    // Writing under another case reuses the key and keeps its first spelling.
    ASSERT_EQ(tree.SetValue(L"hkcr\\CLSID\\{a}\\ProgID", L"", L"Quenvar.VqTMExtRTPlugIn.1"), ERROR_SUCCESS);
    // Only direct children are listed, so ProgID below {A} does not show up.
    EXPECT_EQ(tree.SubKeys(L"HKCR\\CLSID"), std::vector<std::wstring>{L"{A}"});
    // A missing key gives no list at all, which callers can tell from an empty one.
    EXPECT_EQ(tree.SubKeys(L"HKCR\\Nothing"), std::nullopt);
}

TEST(RegistryTree, DeletionRules) {
    RegistryTree tree;
    tree.SetValue(L"HKCR\\AppID\\Quenvar.EXE", L"AppID", L"{B}");
    tree.CreateKey(L"HKCR\\CLSID\\{A}\\Implemented Categories\\{C}");

    EXPECT_EQ(tree.DeleteKey(L"HKCR\\CLSID\\{A}"), ERROR_ACCESS_DENIED);  // it has subkeys
    EXPECT_EQ(tree.DeleteValue(L"HKCR\\AppID\\Quenvar.EXE", L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(tree.DeleteValue(L"HKCR\\AppID\\Quenvar.EXE", L"AppID"), ERROR_SUCCESS);
    EXPECT_EQ(tree.DeleteKey(L"HKCR\\AppID\\Quenvar.EXE"), ERROR_SUCCESS);
    // Deleting a key leaves its parent in place, even when that parent has no other children.
    EXPECT_TRUE(tree.KeyExists(L"HKCR\\AppID"));
    // DeleteTree takes the branch that DeleteKey refused above, so the DeleteKey that follows
    // finds nothing.
    EXPECT_EQ(tree.DeleteTree(L"HKCR\\CLSID\\{A}"), ERROR_SUCCESS);
    EXPECT_FALSE(tree.KeyExists(L"HKCR\\CLSID\\{A}\\Implemented Categories"));
    EXPECT_EQ(tree.DeleteKey(L"HKCR\\CLSID\\{A}"), ERROR_FILE_NOT_FOUND);
    // The doubled separator leaves an empty name between HKCR and Empty, and a key name may not be
    // empty.
    EXPECT_EQ(tree.CreateKey(L"HKCR\\\\Empty"), ERROR_INVALID_NAME);
}

TEST(RegistryTree, TextFormRoundTripsAwkwardTexts) {
    RegistryTree tree;
    // One value mixes what the text form has to carry: quotes, backslashes, an apostrophe, a line
    // break, a tab and a letter outside ASCII.
    const std::wstring path = L"\"C:\\Program Files\\O'Neil\\Quenvar.exe\"\r\n\tÜ";
    tree.SetValue(L"HKCR\\CLSID\\{A}\\LocalServer32", L"", path);
    tree.SetValue(L"HKCR\\CLSID\\{A}", L"Name \"quoted\"", L"Элемент");
    tree.CreateKey(L"HKCR\\Empty");

    const std::string text = tree.Serialize();
    // The unnamed value is written as @. Inside the quotes, a quote becomes \" and a backslash is
    // doubled, so "C:\Program turns into \"C:\\Program.
    EXPECT_NE(text.find("[HKCR\\CLSID\\{A}\\LocalServer32]\n@=\"\\\"C:\\\\Program Files"), std::string::npos)
        << text;
    const auto parsed = RegistryTree::Parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->GetValue(L"HKCR\\CLSID\\{A}\\LocalServer32", L""), path);
    EXPECT_EQ(parsed->GetValue(L"HKCR\\CLSID\\{A}", L"Name \"quoted\""), L"Элемент");
    EXPECT_TRUE(parsed->KeyExists(L"HKCR\\Empty"));
    // Writing the parsed tree gives the same text again, so keys and values must come out in a
    // stable order.
    EXPECT_EQ(parsed->Serialize(), text);

    // In turn: a value before any key, a missing closing quote, a value name without quotes, an
    // unknown escape and an unclosed key line. One bad line makes Parse refuse the whole text
    // instead of returning part of a tree.
    for (const char* bad : {"@=\"no key\"\n", "[HKCR\\A]\n@=\"unterminated\n", "[HKCR\\A]\nname=\"x\"\n",
                            "[HKCR\\A]\n@=\"bad \\q escape\"\n", "[HKCR\\A\n"}) {
        EXPECT_FALSE(RegistryTree::Parse(bad)) << bad;
    }
}

TEST(RegistryStore, LocationComesFromTheEnvironment) {
    testing_support::ScopedRegistry registry;
    EXPECT_EQ(platform::RegistryStore::DefaultPath(), registry.File());
    ASSERT_EQ(platform::RegistryStore::Default().SetValue(L"HKCR\\Quenvar.VqTMExtRTPlugIn", L"", L"x"),
              ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(registry.File()));

    unsetenv(platform::kRegistryVariable);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(platform::RegistryStore::DefaultPath(), "/data/home/quenvar/registry.txt");
}

TEST(RegistryStore, AMalformedFileIsReportedAndLeftAlone) {
    testing_support::ScopedRegistry registry;
    std::ofstream(registry.File()) << "not a registry\n";
    platform::RegistryStore store = registry.Store();
    RegistryTree tree;
    EXPECT_EQ(store.Read(tree), ERROR_INVALID_DATA);
    // A write fails with the same code as the read, so content that cannot be parsed is not
    // replaced by a tree holding just the new value.
    EXPECT_EQ(store.SetValue(L"HKCR\\A", L"", L"x"), ERROR_INVALID_DATA);
    EXPECT_FALSE(store.GetValue(L"HKCR\\A", L""));
}

// The umask of the process for the life of the object.
struct ScopedUmask {
    // umask sets the new mask and returns the old one, so a single call both changes and saves it.
    // The mask belongs to the whole process, threads included.
    explicit ScopedUmask(mode_t mask) : previous(umask(mask)) {}
    ~ScopedUmask() { umask(previous); }
    mode_t previous;
};

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    // Keeps the permission, set-id and sticky bits and drops the file type, so results compare
    // directly with values such as 0644.
    return info.st_mode & 07777;
}

TEST(RegistryStore, ChangesLeaveAFileThatOnlyItsOwnerCanWriteWhateverTheUmask) {
    testing_support::ScopedRegistry registry;
    // A mask of 0 removes no bits, so the modes checked below come from the store itself and not
    // from a helpful umask.
    const ScopedUmask open(0);
    // Two starting points: `missing` needs two folders made for it, while `shared` is an empty
    // file already open to everyone in a folder open to everyone. The empty file counts as an
    // empty registry, so the write succeeds.
    const std::filesystem::path missing = registry.File().parent_path() / "made" / "here" / "registry.txt";
    const std::filesystem::path shared = registry.File().parent_path() / "shared" / "registry.txt";
    std::filesystem::create_directory(shared.parent_path());
    chmod(shared.parent_path().c_str(), 0777);
    std::ofstream(shared) << "";
    chmod(shared.c_str(), 0666);
    for (const auto& file : {missing, shared}) {
        SCOPED_TRACE(file);
        platform::RegistryStore store(file);
        ASSERT_EQ(store.SetValue(L"HKCR\\A", L"", L"x"), ERROR_SUCCESS);
        // For `shared` this means that the write replaced the old 0666 with 0644.
        EXPECT_EQ(ModeOf(file), 0644);
        // Climbs from the file's folder up to the registry's own folder, which is left out. For
        // `missing` that visits "here", then "made". The mask 022 picks the write bits of group
        // and others.
        for (auto folder = file.parent_path(); folder != registry.File().parent_path();
             folder = folder.parent_path())
            EXPECT_EQ(ModeOf(folder) & 022, 0) << folder;
        RegistryTree tree;
        std::string distrust;
        // What a write leaves behind must satisfy the stricter read as well, or the store could
        // not use its own file.
        EXPECT_EQ(store.ReadTrusted(tree, distrust), ERROR_SUCCESS) << distrust;
        EXPECT_EQ(tree.GetValue(L"HKCR\\A", L""), L"x");
    }
}

TEST(RegistryStore, ATrustedReadRefusesAFileOthersCouldHaveWritten) {
    testing_support::ScopedRegistry registry;
    const std::filesystem::path folder = registry.File().parent_path();
    platform::RegistryStore store = registry.Store();
    ASSERT_EQ(store.SetValue(L"HKCR\\A", L"", L"x"), ERROR_SUCCESS);
    struct Case {
        mode_t file, folder;
        bool otherOwner;
        const char* because;  // empty when trusted
    };
    // The write bits of group and others decide: 0664 & 022 is 020 and 0757 & 022 is 002, so both
    // are refused, while 0644 and 0755 give 0. The expected reason also says whether the file or
    // its folder was at fault.
    const Case cases[] = {
        {0644, 0700, false, ""},
        {0600, 0755, false, ""},
        {0666, 0700, false, "the file "},
        {0664, 0700, false, "the file "},
        {0644, 0775, false, "its folder "},
        {0644, 0757, false, "its folder "},
        // Others may add entries to a sticky folder, but not replace ours.
        {0644, 01777, false, ""},
        {0644, 0700, true, "belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.file << " in " << c.folder << (c.otherOwner ? " of nobody" : ""));
        if (c.otherOwner && geteuid() != 0) continue;  // only root can give a file away
        chmod(registry.File().c_str(), c.file);
        chmod(folder.c_str(), c.folder);
        // The owner is set again for each row that runs, so no row inherits it from the one
        // before. The group argument of -1 leaves the group unchanged.
        ASSERT_EQ(chown(registry.File().c_str(), c.otherOwner ? 65534 : geteuid(), static_cast<gid_t>(-1)),
                  0);
        RegistryTree tree;
        std::string distrust;
        const DWORD read = store.ReadTrusted(tree, distrust);
        if (c.because[0] == '\0') {
            EXPECT_EQ(read, ERROR_SUCCESS) << distrust;
            EXPECT_EQ(tree.GetValue(L"HKCR\\A", L""), L"x");
        } else {
            EXPECT_EQ(read, ERROR_ACCESS_DENIED);
            EXPECT_NE(distrust.find(c.because), std::string::npos) << distrust;
            // The tree is new in each row, so a value found here could only have come from the
            // refused read.
            EXPECT_FALSE(tree.GetValue(L"HKCR\\A", L""));
        }
        // Read, for lookups that start nothing, takes the file as before.
        EXPECT_EQ(store.Read(tree), ERROR_SUCCESS);
    }
    // Without root the last row is skipped before its chmod, which would leave the folder at
    // 01777.
    chmod(folder.c_str(), 0700);
}

TEST(RegistryStore, ConcurrentWritersInSeveralProcessesLoseNothing) {
    testing_support::ScopedRegistry registry;
    constexpr int kProcesses = 3;
    constexpr int kThreads = 3;
    constexpr int kWrites = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The children are forked while this test has no threads of its own running; each child
        // then starts its own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&registry, p, t] {
                    // Each thread uses its own store object on the same file, so writers must
                    // exclude each other between objects as well as between processes.
                    platform::RegistryStore store = registry.Store();
                    for (int i = 0; i < kWrites; ++i) {
                        // Every thread has its own key and writes 15 differently named values. If
                        // two writers read the same old file, the later one would drop the other's
                        // value, and the count below would fall short of 15.
                        const std::wstring key =
                            L"HKCR\\P" + std::to_wstring(p) + L"\\T" + std::to_wstring(t);
                        store.SetValue(key, L"V" + std::to_wstring(i), std::to_wstring(i));
                    }
                });
            }
            for (auto& thread : threads) thread.join();
            // _exit skips destructors and exit handlers, so the child does not destroy its copy of
            // the ScopedRegistry while the parent still needs the file.
            _exit(0);
        }
        children.push_back(child);
    }
    // All the writers must have ended before the file is read, or the counts could be taken too
    // early.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryTree tree;
    ASSERT_EQ(registry.Store().Read(tree), ERROR_SUCCESS);
    for (int p = 0; p < kProcesses; ++p) {
        for (int t = 0; t < kThreads; ++t) {
            const auto values = tree.Values(L"HKCR\\P" + std::to_wstring(p) + L"\\T" + std::to_wstring(t));
            ASSERT_TRUE(values);
            EXPECT_EQ(values->size(), static_cast<std::size_t>(kWrites));
        }
    }
}

TEST(ProgIdFromClsid, ReadsTheClassRegistration) {
    testing_support::ScopedRegistry registry;
    const CLSID clsid{0x6B2E0A41, 0x93C4, 0x4D0F, {0x8A, 0x57, 0x2C, 0x1E, 0x5F, 0x60, 0xB7, 0xD9}};
    // Starts as a non-null pointer so that the null checked below proves the failing call wrote
    // its output.
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(ProgIDFromCLSID(clsid, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);

    // The key spells the CLSID in braces, with the first two bytes of the last array as a group of
    // their own: 8A57, then 2C1E5F60B7D9.
    registry.Store().SetValue(L"HKCR\\CLSID\\{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9}\\ProgID", L"",
                              L"Quenvar.VqTMExtRTPlugIn.1");
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_STREQ(progId, L"Quenvar.VqTMExtRTPlugIn.1");
    // The string comes from the task allocator and belongs to the caller, who must free it.
    CoTaskMemFree(progId);
}

}  // namespace
