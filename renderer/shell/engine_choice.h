#pragma once

// Which engine renders: the one the command line (--engine=NAME) or the setting VITREL_ENGINE asks for,
// else the current Chromium in region mode when its shell is installed. A window is always Qt
// WebEngine's: the headless shell draws none.

#include <optional>
#include <string>
#include <vector>

#include "renderer/engine/command_line.h"
#include "renderer/engine/engine_kind.h"
#include "renderer/graphic/render_requirements.h"

namespace renderer {

struct EngineChoice {
    engine::EngineKind engine = engine::EngineKind::QtWebEngine;
    std::string line;    // what to tell about the choice; empty when it is what was asked for
    bool asked = false;  // by the command line or the setting, rather than the default
};

// `setting` is VITREL_ENGINE's value (null when unset); `chromiumAvailable` whether its shell is there.
EngineChoice ChooseEngine(const engine::CommandLine& commandLine, bool regionMode, const char* setting,
                          bool chromiumAvailable);

// Holds the choice to a graphic's requirements of the engine: a default that does not meet them becomes
// `other` when that does (nothing: no other engine can start); otherwise a choice that does not meet
// them stays, with one line either way. `chosen` is the chosen engine's offer.
void FitToGraphic(EngineChoice& choice, const std::vector<RenderRequirement>& requirements,
                  const EngineOffer& chosen, const std::optional<EngineOffer>& other);

}  // namespace renderer
