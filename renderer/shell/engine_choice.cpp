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
    choice.asked = named.has_value();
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

namespace {

std::string Named(const EngineOffer& offer) {
    std::string text = offer.name;
    text.append(" (Chromium ")
        .append(offer.chromiumVersion.empty() ? "of unknown version" : offer.chromiumVersion);
    if (!offer.qtVersion.empty()) text.append(", Qt ").append(offer.qtVersion);
    return text.append(")");
}

}  // namespace

void FitToGraphic(EngineChoice& choice, const std::vector<RenderRequirement>& requirements,
                  const EngineOffer& chosen, const std::optional<EngineOffer>& other) {
    if (Meets(requirements, chosen)) return;
    std::string line = "the graphic asks for the engine ";
    line.append(DescribeEngines(requirements));
    if (!choice.asked && other && Meets(requirements, *other)) {
        choice.engine = *engine::ParseEngineName(other->name);
        choice.line = line.append(": it is rendered with ").append(Named(*other));
        return;
    }
    if (!choice.line.empty()) choice.line.append("; ");
    choice.line.append(line)
        .append(", which ")
        .append(Named(chosen))
        .append(" does not meet: it may not show as its author meant");
}

}  // namespace renderer
