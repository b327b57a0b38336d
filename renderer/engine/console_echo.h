#pragma once

// The page's console messages that no handler takes are the renderer's lines (renderer_lines.h) when
// VITREL_VERBOSE asks for them, as "js: TEXT" lines, on every engine alike: a page that writes without end
// is heard a few lines a second, each line after a pause saying how many were left out.

#include <string>

#include "renderer/engine/line_budget.h"

namespace engine {

// Whether VITREL_VERBOSE asks for the engine's and the page's lines.
bool VerboseWanted();

class ConsoleEcho {
public:
    ConsoleEcho() : m_verbose(VerboseWanted()) {}

    bool Verbose() const { return m_verbose; }
    // Writes `message` when asked for and within the budget, after the address of the script that wrote
    // it and its line ("js: SOURCE:LINE: MESSAGE") when they are known (`line` from 1; 0: none).
    void Echo(const std::string& message, const std::string& source = {}, int line = 0);
    // `count` messages the page held back itself, told like those held back here.
    void HeldBack(std::size_t count) { m_lines.HoldBack(count); }

private:
    bool m_verbose;
    LineBudget m_lines{kConsoleLinesPerSecond};
};

}  // namespace engine
