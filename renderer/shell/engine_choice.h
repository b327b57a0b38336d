#pragma once

// Which engine renders: the one the command line (--engine=NAME) or the setting VITREL_ENGINE asks for,
// else the current Chromium in region mode when its shell is installed. A window is always Qt
// WebEngine's: the headless shell draws none.

#include <string>

#include "renderer/engine/command_line.h"
#include "renderer/engine/engine_kind.h"

namespace renderer {

struct EngineChoice {
    engine::EngineKind engine = engine::EngineKind::QtWebEngine;
    std::string line;  // what to tell about the choice; empty when it is what was asked for
};

// `setting` is VITREL_ENGINE's value (null when unset); `chromiumAvailable` whether its shell is there.
EngineChoice ChooseEngine(const engine::CommandLine& commandLine, bool regionMode, const char* setting,
                          bool chromiumAvailable);

}  // namespace renderer
