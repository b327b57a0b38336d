// How the server finds its switch on the whole command line.

#include "plugin/server/switches.h"

#include <gtest/gtest.h>

namespace {

using server::ServerSwitch;

TEST(Switches, FoundOnlyWhenNothingFollowsThem) {
    const struct {
        const wchar_t* line;
        ServerSwitch expected;
    } cases[] = {
        {LR"("C:\Program Files\Quenvar\Quenvar.exe" -Embedding)", ServerSwitch::kEmbedding},
        {L"/usr/lib/quenvar/Quenvar /REGSERVER", ServerSwitch::kRegServer},
        {L"Quenvar -uNrEgSeRvEr", ServerSwitch::kUnregServer},
        {L"Quenvar /Automation", ServerSwitch::kAutomation},
        {L"Quenvar -Embedding ", ServerSwitch::kNone},
        {L"Quenvar -Embedding -x", ServerSwitch::kNone},
        {L"Quenvar --RegServer", ServerSwitch::kRegServer},
        {L"Quenvar RegServer", ServerSwitch::kNone},
        {L"Quenvar", ServerSwitch::kNone},
        {L"", ServerSwitch::kNone},
        // Separators inside the program path do not end the search, nor one just before the switch.
        {L"/opt/x-RegServer-y/Quenvar -Embedding", ServerSwitch::kEmbedding},
        {L"/opt/-/Quenvar -/RegServer", ServerSwitch::kRegServer},
        {L"Quenvar -Embedding/UnregServer", ServerSwitch::kUnregServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command line: " << std::string(c.line, c.line + wcslen(c.line)));
        EXPECT_EQ(server::FindSwitch(c.line), c.expected);
    }
}

TEST(Switches, TheCommandLineKeepsEachArgumentWhole) {
    // The program path is quoted, so a path that ends like a switch is never taken for one.
    EXPECT_EQ(server::BuildCommandLine("/opt/-RegServer", {}), L"\"/opt/-RegServer\"");
    EXPECT_EQ(server::FindSwitch(server::BuildCommandLine("/opt/-RegServer", {})), ServerSwitch::kNone);
    EXPECT_EQ(server::BuildCommandLine("/opt/q/Quenvar", {"-Embedding"}), L"\"/opt/q/Quenvar\" -Embedding");
    // An argument with a blank stays one argument, and is therefore no switch.
    EXPECT_EQ(server::BuildCommandLine("Quenvar", {"-Embedding ", ""}), L"\"Quenvar\" \"-Embedding \" \"\"");
    EXPECT_EQ(server::FindSwitch(server::BuildCommandLine("Quenvar", {"-Embedding "})), ServerSwitch::kNone);
}

}  // namespace
