#include "renderer/engine/console_echo.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

bool VerboseWanted() {
    const char* verbose = std::getenv("VITREL_VERBOSE");
    return verbose != nullptr && *verbose != '\0';
}

void ConsoleEcho::Echo(const std::string& message) {
    std::size_t heldBack = 0;
    if (!m_verbose || !m_lines.Spend(heldBack)) return;
    std::string lines = heldBack > 0 ? LeftOutLine("js: ", heldBack, "console messages") : std::string();
    lines += "js: ";
    lines += message;
    lines += '\n';
    std::fputs(lines.c_str(), stderr);
}

}  // namespace engine
