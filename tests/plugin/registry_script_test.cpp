// The registrar's script language and the two directions it is run in.

#include <gtest/gtest.h>

#include "platform/kernel/error_codes.h"
#include "plugin/server/registrar.h"
#include "tests/support/registry_dump.h"
#include "tests/support/scoped_registry.h"

namespace {

using server::RunRegistryScript;
using server::ScriptMode;
using server::ScriptVariables;
using testing_support::DumpRegistry;
using Lines = std::vector<std::string>;

// The value carries its own double quotes and an apostrophe, so scripts that use it also show that
// neither character is taken as script syntax.
const ScriptVariables kVariables = {{L"Module", L"\"/opt/O'Neil/Quenvar\""}, {L"APPID", L""}};

// Covers the quoting rules in one script: two single quotes inside a text give one, two percent
// signs give one, and a variable name matches in any case. The bare word val introduces a named
// value, while 'val' in quotes is an ordinary key name.
TEST(RegistryScript, NamesTextsQuotesAndVariables) {
    testing_support::ScopedRegistry registry;
    const wchar_t* script =
        LR"(
        HKEY_CLASSES_ROOT
        {
            'It''s here' = s 'say ''hi'''
            {
                {CB5744D6-B1AA-47F3-A10D-E08785001DF8} = s 100%%
                'val' = s 'a key, not a value'
                LocalServer32 = s '%module%'
                val 'Two words' = s ''
            }
        }
    )";
    ASSERT_EQ(RunRegistryScript(script, ScriptMode::kRegister, kVariables), S_OK);
    // The dump sorts what the script wrote, so the named value, last in the script, is listed
    // before the subkeys. Its empty text still makes an entry, shown as a name with nothing after
    // the equals sign.
    EXPECT_EQ(DumpRegistry(registry.Store()),
              (Lines{"HKCR", "HKCR\\It's here", "HKCR\\It's here @=say 'hi'",
                     "HKCR\\It's here Two words=", "HKCR\\It's here\\LocalServer32",
                     "HKCR\\It's here\\LocalServer32 @=\"/opt/O'Neil/Quenvar\"", "HKCR\\It's here\\val",
                     "HKCR\\It's here\\val @=a key, not a value",
                     "HKCR\\It's here\\{CB5744D6-B1AA-47F3-A10D-E08785001DF8}",
                     "HKCR\\It's here\\{CB5744D6-B1AA-47F3-A10D-E08785001DF8} @=100%"}));
}

// Variables are used once inside quotes and once bare. Both must yield the value as a single text,
// which means its quotes and braces are not read again as script.
TEST(RegistryScript, AValueCannotChangeTheScriptsShape) {
    testing_support::ScopedRegistry registry;
    // What a crafted program path would try: close the text, close the blocks and open a root of its own.
    const ScriptVariables hostile = {{L"Module", L"x' } } HKCR { Evil = s 'y"}};
    ASSERT_EQ(
        RunRegistryScript(L"HKCR { Server = s '%MODULE%' Raw = s %MODULE% }", ScriptMode::kRegister, hostile),
        S_OK);
    // There are two keys with the same literal text and no key named Evil, so nothing in the value
    // closed a block or opened another root.
    EXPECT_EQ(DumpRegistry(registry.Store()),
              (Lines{"HKCR", "HKCR\\Raw", "HKCR\\Raw @=x' } } HKCR { Evil = s 'y", "HKCR\\Server",
                     "HKCR\\Server @=x' } } HKCR { Evil = s 'y"}));
}

TEST(RegistryScript, MalformedScriptsWriteNothing) {
    // Most cases break the grammar: a brace stands where a text or a name is required, or a quote
    // or block is never closed. The percent cases differ from the valid 100%% in that a single
    // sign starts a variable name, which must be both closed and known.
    const struct {
        const char* what;
        const wchar_t* script;
    } cases[] = {
        {"missing closing brace", L"HKCR { A = s 'x' { B }"},
        {"open quote", L"HKCR { A = s 'x }"},
        {"root other than the classes root", L"HKLM { A }"},
        {"value type other than s", L"HKCR { A = d '1' }"},
        {"named value outside a key", L"HKCR { val A = s 'x' }"},
        {"equals sign without a text", L"HKCR { A = s }"},
        {"a keyword where a name belongs", L"HKCR { NoRemove } }"},
        {"variable that is not set", L"HKCR { A = s '%NOPE%' }"},
        {"lone percent sign", L"HKCR { A = s '50%' }"},
        {"text after the last block", L"HKCR { A } B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScopedRegistry registry;
        // A well-formed first block is not written either: the script is read whole before anything is.
        const std::wstring script = std::wstring(L"HKCR { Before = s 'x' } ") + c.script;
        // Both directions give the same error, so a script is checked in the same way whether it
        // is about to add entries or remove them.
        EXPECT_EQ(RunRegistryScript(script, ScriptMode::kRegister, kVariables), DISP_E_EXCEPTION);
        EXPECT_EQ(RunRegistryScript(script, ScriptMode::kUnregister, kVariables), DISP_E_EXCEPTION);
        EXPECT_EQ(DumpRegistry(registry.Store()), Lines{});
    }
}

// Each root block is undone as a unit. The first has finished, so First stays. The second changes
// Shared and adds Inner before it fails, and both must be reverted: Shared reads "before" again
// and Inner is gone.
TEST(RegistryScript, AFailingRootBlockLeavesNothingOfItselfAndKeepsWhatWasThere) {
    testing_support::ScopedRegistry registry;
    ASSERT_EQ(registry.Store().SetValue(L"HKCR\\Shared", L"", L"before"), ERROR_SUCCESS);
    // The second block's last key has a control character in its name, which the registry refuses.
    const std::wstring script =
        L"HKCR { First = s 'one' } HKCR { Shared = s 'changed' { Inner } 'bad\tname' }";
    // The registry's own error code reaches the caller as an HRESULT, unlike a script that cannot
    // be read, which gives DISP_E_EXCEPTION.
    EXPECT_EQ(RunRegistryScript(script, ScriptMode::kRegister, kVariables),
              HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    EXPECT_EQ(DumpRegistry(registry.Store()),
              (Lines{"HKCR", "HKCR\\First", "HKCR\\First @=one", "HKCR\\Shared", "HKCR\\Shared @=before"}));
}

TEST(RegistryScript, RegisterAndUnregisterFollowTheMarkers) {
    testing_support::ScopedRegistry registry;
    platform::RegistryStore store = registry.Store();
    // One branch for each treatment: NoRemove keeps a key when unregistering, ForceRemove empties
    // a key before registering, and an unmarked key is merged into what exists. Missing is there
    // to be deleted between the two runs.
    const wchar_t* script =
        LR"(
        HKCR
        {
            NoRemove Classes
            {
                ForceRemove Mine = s 'mine'
                {
                    val Owner = s 'me'
                    Server = s 'path'
                }
                Shared
                {
                    val Mark = s 'mine'
                }
                Missing { Deeper }
            }
        }
    )";
    // Left from an older version under the key that is rebuilt, and another program's entries.
    store.SetValue(L"HKCR\\Classes\\Mine\\Stale", L"", L"old");
    // These entries share a key with the script's own value Mark, so they show whether the script
    // touches only what it names.
    store.SetValue(L"HKCR\\Classes\\Shared\\Theirs", L"", L"theirs");
    store.SetValue(L"HKCR\\Classes\\Shared", L"Kept", L"theirs");

    ASSERT_EQ(RunRegistryScript(script, ScriptMode::kRegister, kVariables), S_OK);
    // Stale sat under the ForceRemove key and disappears, while the values written after the
    // clearing are present.
    EXPECT_FALSE(store.KeyExists(L"HKCR\\Classes\\Mine\\Stale"));
    EXPECT_EQ(store.GetValue(L"HKCR\\Classes\\Mine", L"Owner"), L"me");
    EXPECT_EQ(store.GetValue(L"HKCR\\Classes\\Shared", L"Mark"), L"mine");
    EXPECT_TRUE(store.KeyExists(L"HKCR\\Classes\\Missing\\Deeper"));

    store.DeleteTree(L"HKCR\\Classes\\Missing");  // unregistering skips what is gone
    // Mine goes completely. Under Shared only Mark is removed, because Kept is not in the script
    // and the subkey Theirs holds the key in place.
    ASSERT_EQ(RunRegistryScript(script, ScriptMode::kUnregister, kVariables), S_OK);
    // The NoRemove key stays; a key with another program's subkey stays, less this script's value.
    EXPECT_EQ(DumpRegistry(store),
              (Lines{"HKCR", "HKCR\\Classes", "HKCR\\Classes\\Shared", "HKCR\\Classes\\Shared Kept=theirs",
                     "HKCR\\Classes\\Shared\\Theirs", "HKCR\\Classes\\Shared\\Theirs @=theirs"}));
}

}  // namespace
