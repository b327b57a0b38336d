/*
 * Builds one command line from a program and its arguments, and finds the server switch that ends
 * such a line. The search works on the raw text, not on split arguments, so the quotes the builder
 * adds count as characters there.
 */
#include "plugin/server/switches.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "common/renderer_command_line.h"
#include "platform/kernel/utf8.h"

namespace server {

namespace {

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool SameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
           });
}

constexpr std::pair<std::wstring_view, ServerSwitch> kSwitches[] = {
    {L"UnregServer", ServerSwitch::kUnregServer},
    {L"RegServer", ServerSwitch::kRegServer},
    {L"Automation", ServerSwitch::kAutomation},
    {L"Embedding", ServerSwitch::kEmbedding},
};

}  // namespace

ServerSwitch FindSwitch(std::wstring_view commandLine) {
    for (std::size_t at = commandLine.find_first_of(L"-/"); at != std::wstring_view::npos;
         at = commandLine.find_first_of(L"-/", at + 1)) {
        // With "C:\my-app.exe" -Embedding the first try is app.exe" -Embedding, which matches no
        // name; the next dash leaves Embedding, which does.
        const std::wstring_view rest = commandLine.substr(at + 1);
        for (const auto& [name, found] : kSwitches) {
            if (SameText(rest, name)) return found;
        }
    }
    return ServerSwitch::kNone;
}

std::wstring BuildCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) in the inlined
    // `"\"" + std::string(program) + "\""`.
    std::string line;
    line.reserve(program.size() + 2);
    line += '"';
    line += program;
    line += '"';
    for (const std::string& argument : arguments) {
        // An empty argument needs quotes, or it would vanish between two blanks.
        const bool plain = !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos;
        line += ' ';
        line += plain ? argument : frame::QuoteArgument(argument);
    }
    return platform::FromUtf8(line);
}

}  // namespace server
