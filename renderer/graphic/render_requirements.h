#pragma once

// What a graphic's manifest asks of the engine that renders it ("renderRequirements": at least one of
// them must be met; each may name engines with a least version, at least one of which must be met), and
// whether an engine of ours meets it. Both our engines are Chromium: a requirement for Chromium, Chrome,
// CEF (whose branch is Chromium's major version) or Blink is held to its Chromium version, one for Qt
// WebEngine to its Qt version; an engine of another kind is never met.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace renderer {

struct EngineRequirement {
    std::string type;        // as the manifest spells it
    std::string minVersion;  // "139", "120.0.5"
};

// One entry of the list: met when it names no engine, or when one of its engines is met.
struct RenderRequirement {
    std::vector<EngineRequirement> engines;
};

// An engine of ours, with its versions ("156.0.8078.159"; the Qt version empty where there is none).
struct EngineOffer {
    std::string name;  // "chromium", "qtwebengine"
    std::string chromiumVersion;
    std::string qtVersion;
};

// The manifest's requirements; empty when it has none, or none that can be read.
std::vector<RenderRequirement> ReadRenderRequirements(const nlohmann::json& manifest);

// Whether `engine` meets them (an empty list is met by every engine).
bool Meets(const std::vector<RenderRequirement>& requirements, const EngineOffer& engine);

// "Chromium 139 or CEF 120", the engines the requirements name, for a line.
std::string DescribeEngines(const std::vector<RenderRequirement>& requirements);

// Whether dotted version `version` is `least` or later, number by number ("156.0.1" >= "139").
bool AtLeast(const std::string& version, const std::string& least);

}  // namespace renderer
