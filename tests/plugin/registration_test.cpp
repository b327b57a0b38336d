// "RegServer" and "UnregServer": every entry the server writes and takes back, through the entry function.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/com/type_library.h"
#include "platform/kernel/error_codes.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/identifiers.h"
#include "plugin/server/server_main.h"
#include "tests/support/child_process.h"
#include "tests/support/registry_dump.h"
#include "tests/support/scoped_registry.h"

namespace {

using testing_support::DumpRegistry;
using Lines = std::vector<std::string>;

// Registry dumps are compared as UTF-8 text, so identifiers are converted from wide strings before
// they are joined into expected lines.
std::string Id(const GUID& guid) {
    return platform::ToUtf8(com::GuidToString(guid));
}

// Quotes the path inside the command line but hands it over bare in start.module. With
// /opt/quenvar/Quenvar and -RegServer the line is "/opt/quenvar/Quenvar" -RegServer. The arguments
// are appended as they are, so a test controls the exact spelling of the switch.
int RunServer(const std::string& module, const std::string& arguments) {
    server::ServerStart start;
    start.commandLine = platform::FromUtf8("\"" + module + "\" " + arguments);
    start.module = module;
    return server::ServerMain(start);
}

// Everything registration writes on an empty registry, for a program at `module`.
Lines Registered(const std::string& module) {
    const std::string appId = Id(APPID_Quenvar), clsid = Id(CLSID_VqTMExtRTPlugIn);
    const std::string classKey = "HKCR\\CLSID\\" + clsid, library = "HKCR\\TypeLib\\" + Id(LIBID_QuenvarLib);
    const std::string category = "HKCR\\Component Categories\\" + Id(CATID_ExternalTitlePlugIns);
    // The whole list is compared, so order counts: a key's line comes first, then its values, then
    // its subkeys in name order. A value line is the key, a blank, the name (@ for the default
    // value), an equals sign and the text. The program path appears twice, in quotes under
    // LocalServer32, where it is a command line, and bare under win64, where it is a file name.
    return {
        "HKCR",
        "HKCR\\AppID",
        "HKCR\\AppID\\Quenvar.EXE",
        "HKCR\\AppID\\Quenvar.EXE AppID=" + appId,
        "HKCR\\AppID\\" + appId,
        "HKCR\\AppID\\" + appId + " @=Quenvar",
        "HKCR\\CLSID",
        classKey,
        classKey + " @=VqTMExtRTPlugIn Class",
        classKey + " AppID=" + appId,
        classKey + "\\Implemented Categories",
        classKey + "\\Implemented Categories\\" + Id(CATID_ExternalTitlePlugIns),
        classKey + "\\LocalServer32",
        classKey + "\\LocalServer32 @=\"" + module + "\"",
        classKey + "\\ProgID",
        classKey + "\\ProgID @=Quenvar.VqTMExtRTPlugIn.1",
        classKey + "\\TypeLib",
        classKey + "\\TypeLib @=" + Id(LIBID_QuenvarLib),
        classKey + "\\VersionIndependentProgID",
        classKey + "\\VersionIndependentProgID @=Quenvar.VqTMExtRTPlugIn",
        "HKCR\\Component Categories",
        category,
        category + " 800=Marrowind Titles Korvane2 PlugIns Category",
        "HKCR\\Quenvar.VqTMExtRTPlugIn",
        "HKCR\\Quenvar.VqTMExtRTPlugIn @=VqTMExtRTPlugIn Class",
        "HKCR\\Quenvar.VqTMExtRTPlugIn\\CLSID",
        "HKCR\\Quenvar.VqTMExtRTPlugIn\\CLSID @=" + clsid,
        "HKCR\\Quenvar.VqTMExtRTPlugIn\\CurVer",
        "HKCR\\Quenvar.VqTMExtRTPlugIn\\CurVer @=Quenvar.VqTMExtRTPlugIn.1",
        "HKCR\\Quenvar.VqTMExtRTPlugIn.1",
        "HKCR\\Quenvar.VqTMExtRTPlugIn.1 @=VqTMExtRTPlugIn Class",
        "HKCR\\Quenvar.VqTMExtRTPlugIn.1\\CLSID",
        "HKCR\\Quenvar.VqTMExtRTPlugIn.1\\CLSID @=" + clsid,
        "HKCR\\TypeLib",
        library,
        library + "\\1.0",
        library + "\\1.0 @=Quenvar 1.0 Type Library",
        library + "\\1.0\\409",
        library + "\\1.0\\409\\win64",
        library + "\\1.0\\409\\win64 @=" + module,
        library + "\\1.0\\FLAGS",
        library + "\\1.0\\FLAGS @=0",
        library + "\\1.0\\HELPDIR",
        library + "\\1.0\\HELPDIR @=",
    };
}

// The component category, which needs no program path and which unregistering leaves.
Lines Category() {
    // The root line HKCR is left out, so callers can place these three lines at the sorted
    // position between their own keys.
    const std::string category = "HKCR\\Component Categories\\" + Id(CATID_ExternalTitlePlugIns);
    return {"HKCR\\Component Categories", category,
            category + " 800=Marrowind Titles Korvane2 PlugIns Category"};
}

// What unregistering leaves: the shared AppID and CLSID keys, the category, and the type libraries' key.
Lines Unregistered() {
    Lines lines = {"HKCR", "HKCR\\AppID", "HKCR\\CLSID"};
    // The loop keeps the returned list alive until it ends, so its strings can be moved out. The
    // lines go between CLSID and TypeLib because the dump is in name order.
    for (std::string& line : Category()) lines.push_back(std::move(line));
    lines.push_back("HKCR\\TypeLib");
    return lines;
}

// Three runs share one registry: a first registration, a second over altered entries, and the
// removal. Each dump is compared in full, so an extra entry fails the test just as a missing one
// does.
TEST(Registration, RegisterWritesEveryEntryOnceAndUnregisterTakesThemBack) {
    testing_support::ScopedRegistry registry;
    const std::string module = "/opt/quenvar/Quenvar";
    ASSERT_EQ(RunServer(module, "-RegServer"), S_OK);
    EXPECT_EQ(DumpRegistry(registry.Store()), Registered(module));

    // Again over a class key that an older version left with an entry of its own, and with the class's
    // category gone: the class key is rebuilt and the category written afresh.
    platform::RegistryStore store = registry.Store();
    const std::wstring classKey = L"HKCR\\CLSID\\" + com::GuidToString(CLSID_VqTMExtRTPlugIn);
    // An empty value name means the key's default value. The expected list has no InprocServer32
    // line, so the next dump matches only if registering clears the class key before it writes.
    store.SetValue(classKey + L"\\InprocServer32", L"", L"/old/libquenvar.so");
    store.DeleteTree(classKey + L"\\Implemented Categories");
    // The switch is spelled differently in each run, with a slash in lower case here and a dash in
    // upper case below, so the entry function must accept both separators and ignore case.
    ASSERT_EQ(RunServer(module, "/regserver"), S_OK);
    EXPECT_EQ(DumpRegistry(store), Registered(module));

    ASSERT_EQ(RunServer(module, "-UNREGSERVER"), S_OK);
    EXPECT_EQ(DumpRegistry(store), Unregistered());
}

TEST(Registration, UnregisteringWhatWasNeverRegisteredChangesNothing) {
    testing_support::ScopedRegistry registry;
    // Both scripts walk without error; the result is the type library's, which was not registered.
    EXPECT_EQ(RunServer("/opt/quenvar/Quenvar", "-UnregServer"), TYPE_E_REGISTRYACCESS);
    // Not even the HKCR line is there: unregistering must not create the root or the shared keys
    // on its way to finding them absent.
    EXPECT_EQ(DumpRegistry(registry.Store()), Lines{});
}

TEST(Registration, ProgramPathWithQuotesAndSeparators) {
    testing_support::ScopedRegistry registry;
    // The apostrophe is the character that delimits texts in the registrar's scripts, and the
    // blank followed by /RegServer looks like a switch. The path must still arrive unchanged in
    // both places that Registered expects it.
    const std::string module = "/opt/it's-here/Quenvar /RegServer";
    ASSERT_EQ(RunServer(module, "-RegServer"), S_OK);
    EXPECT_EQ(DumpRegistry(registry.Store()), Registered(module));
}

TEST(Registration, ProgramPathsNoCommandLineCouldNameAreRefusedWithNothingWritten) {
    // Each path fails for one reason. In the third, byte E9 announces a longer UTF-8 sequence but
    // is followed by a plain t, so it cannot be decoded. The fourth is one slash plus 4095
    // letters, 4096 characters in all, and is the only one refused for its length, with a
    // different error.
    const struct {
        const char* what;
        std::string module;
        HRESULT expected;
    } cases[] = {
        {"double quote", "/opt/a\" -Evil \"/Quenvar", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"line break", "/opt/a\nb/Quenvar", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"not UTF-8", "/opt/\xE9t\xE9/Quenvar", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"too long", "/" + std::string(4095, 'q'), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own registry, so the category written by one case cannot satisfy the
        // expectation of the next.
        testing_support::ScopedRegistry registry;
        server::ServerStart start;
        // The command line is fixed and harmless, so the switch is found in every case and the
        // refusal can come only from start.module. RunServer would put the bad path into the
        // command line as well.
        start.commandLine = L"Quenvar -RegServer";
        start.module = c.module;
        EXPECT_EQ(server::ServerMain(start), c.expected);
        // The category needs no program path and is written even though the run fails. No AppID,
        // CLSID or TypeLib key may appear beside it.
        Lines expected = {"HKCR"};
        for (std::string& line : Category()) expected.push_back(std::move(line));
        EXPECT_EQ(DumpRegistry(registry.Store()), expected);
    }
}

// Runs the built program in a process of its own, so the path it registers is the one it finds for
// itself, not one handed over in a ServerStart.
TEST(QuenvarProgram, RegistersItsOwnFileAndReportsFailuresWithANonZeroStatus) {
    testing_support::ScopedRegistry registry;
    // A copy of the program where a quote and a switch-like name are part of its path.
    const std::filesystem::path folder = registry.File().parent_path() / "it's-a -RegServer folder";
    // The folder has to exist first, because copy_file creates only the file.
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / "Quenvar";
    std::filesystem::copy_file(QUENVAR_PATH, program);
    // Gives the child's exit status, or -1 when there is none after 30 seconds. As -1 is neither 0
    // nor 1, a hanging child fails each of the checks below.
    const auto run = [&](const char* argument) {
        testing_support::ChildProcess child({program.string(), argument});
        return child.WaitForExit(std::chrono::seconds(30)).value_or(-1);
    };

    ASSERT_EQ(run("-RegServer"), 0);
    const std::wstring classKey = L"HKCR\\CLSID\\" + com::GuidToString(CLSID_VqTMExtRTPlugIn);
    // The child's entry is read back through this process's store, so both must be working on the
    // same registry. The path is expected in quotes, since it contains blanks.
    EXPECT_EQ(registry.Store().GetValue(classKey + L"\\LocalServer32", L""),
              L"\"" + platform::FromUtf8(program.string()) + L"\"");
    // The first removal finds everything the registration wrote and succeeds. The second finds the
    // type library already gone, which is the failure reported below.
    EXPECT_EQ(run("-UnregServer"), 0);
    // TYPE_E_REGISTRYACCESS does not fit an exit status: any failure leaves with 1.
    EXPECT_EQ(run("-UnregServer"), 1);
}

}  // namespace
