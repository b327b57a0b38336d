/*
 * Writes page console messages as the renderer's lines, passing each through the line budget first
 * and telling what was left out before the next line that goes out.
 */
#include "renderer/engine/console_echo.h"

#include <cstdlib>

#include "renderer/engine/renderer_lines.h"

namespace engine {

bool VerboseWanted() {
    const char* verbose = std::getenv("VITREL_VERBOSE");
    return verbose != nullptr && *verbose != '\0';
}

void ConsoleEcho::Echo(const std::string& message, const std::string& source, int line) {
    std::size_t heldBack = 0;
    // Without the verbose setting the budget isn't touched, so nothing is spent or counted.
    if (!m_verbose || !m_lines.Spend(heldBack)) return;
    if (heldBack > 0) WriteLine(LeftOutLine("js: ", heldBack, "console messages"));
    std::string text = "js: ";
    if (!source.empty()) {
        text += source;
        if (line > 0) text.append(":").append(std::to_string(line));
        text += ": ";
    }
    WriteLine(text + message);
}

}  // namespace engine
