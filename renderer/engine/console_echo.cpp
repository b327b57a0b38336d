#include "renderer/engine/console_echo.h"

#include <cstdlib>

#include "renderer/engine/renderer_lines.h"

namespace engine {

bool VerboseWanted() {
    const char* verbose = std::getenv("VITREL_VERBOSE");
    return verbose != nullptr && *verbose != '\0';
}

void ConsoleEcho::Echo(const std::string& message) {
    std::size_t heldBack = 0;
    if (!m_verbose || !m_lines.Spend(heldBack)) return;
    if (heldBack > 0) WriteLine(LeftOutLine("js: ", heldBack, "console messages"));
    WriteLine("js: " + message);
}

}  // namespace engine
