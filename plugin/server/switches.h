#pragma once

// The server's command line: which switch it was started with, and the one text the switch is looked
// for in.

#include <string>
#include <string_view>
#include <vector>

namespace server {

enum class ServerSwitch { kNone, kRegServer, kUnregServer, kEmbedding, kAutomation };

// Looks at every "-" or "/" in the whole line, the program path included, and compares all that follows
// it up to the end of the line with the switch names, without regard to case. A switch therefore counts
// only when nothing follows it, and separators inside the program path do not stop the search.
ServerSwitch FindSwitch(std::wstring_view commandLine);

// The command line as the system hands it to a program: the program path in double quotes (so that
// nothing in the path can end the line as a switch would), then the arguments separated by blanks, each
// quoted by the command-line rules when it is empty or holds a blank, a tab or a double quote.
std::wstring BuildCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace server
