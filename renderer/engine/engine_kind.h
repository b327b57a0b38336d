#pragma once

// The browser engines the renderer can run on, and their names on its command line.

#include <optional>
#include <string_view>

#include "common/renderer_command_line.h"

namespace engine {

enum class EngineKind {
    QtWebEngine,  // Qt WebEngine: windowed and region mode
    Chromium,     // Debian's Chromium headless shell, over the DevTools protocol: region mode only
};

// The renderer's switch that picks one, and the setting that does when the switch is absent.
inline constexpr std::string_view kEngineSwitch = frame::kEngineSwitch;
inline constexpr char kEngineVariable[] = "VITREL_ENGINE";

inline constexpr std::string_view kQtWebEngineName = frame::kQtWebEngine;
inline constexpr std::string_view kChromiumName = frame::kChromiumEngine;

inline constexpr std::string_view EngineName(EngineKind kind) {
    return kind == EngineKind::Chromium ? kChromiumName : kQtWebEngineName;
}

inline constexpr std::optional<EngineKind> ParseEngineName(std::string_view name) {
    if (name == kChromiumName) return EngineKind::Chromium;
    if (name == kQtWebEngineName) return EngineKind::QtWebEngine;
    return std::nullopt;
}

}  // namespace engine
