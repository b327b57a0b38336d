#include "renderer/shell/engine_choice.h"

#include <optional>

namespace renderer {

EngineChoice ChooseEngine(const engine::CommandLine& commandLine, bool regionMode, const char* setting,
                          bool chromiumAvailable) {
    using engine::EngineKind;
    const std::string switchName(engine::kEngineSwitch);
    std::string asked = commandLine.GetSwitchValue(switchName);
    if (asked.empty() && setting != nullptr) asked = setting;
    const std::optional<EngineKind> named = engine::ParseEngineName(asked);
    const std::string fallback = std::string(engine::kQtWebEngineName);

    EngineChoice choice;
    if (!asked.empty() && !named) {
        choice.line = "there is no browser engine " + asked + " (" + std::string(engine::kChromiumName) +
                      " or " + fallback + "); ";
    }
    const EngineKind wanted =
        named.value_or(regionMode && chromiumAvailable ? EngineKind::Chromium : EngineKind::QtWebEngine);
    if (wanted == EngineKind::Chromium && !regionMode) {
        choice.line += "the browser engine chromium draws no windows: the window is " + fallback + "'s";
        return choice;
    }
    if (wanted == EngineKind::Chromium && !chromiumAvailable) {
        choice.line +=
            "the browser engine chromium needs chromium-headless-shell, which is not installed: "
            "the page is rendered with " +
            fallback;
        return choice;
    }
    if (regionMode && !named && !chromiumAvailable && asked.empty()) {
        choice.line = "chromium-headless-shell is not installed: the page is rendered with " + fallback;
        return choice;
    }
    choice.engine = wanted;
    if (!choice.line.empty())
        choice.line += "the page is rendered with " + std::string(engine::EngineName(wanted));
    return choice;
}

}  // namespace renderer
