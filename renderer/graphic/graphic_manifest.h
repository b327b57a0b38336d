#pragma once

// A graphic's manifest (a *.ograf.json file): what the renderer needs of it, read and checked before
// anything of the graphic is loaded.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "renderer/graphic/render_requirements.h"

namespace renderer {

struct GraphicManifest {
    std::filesystem::path folder;  // the manifest's own, canonical: the graphic is served from it only
    std::string main;              // the main module, relative to the folder, with "/" between parts
    std::string name;
    nlohmann::json schema;                        // null when the manifest has none
    std::vector<RenderRequirement> requirements;  // of the engine; empty when it asks nothing
    bool realTime = true;                         // supportsRealTime
    bool nonRealTime = false;                     // supportsNonRealTime
};

// Whether `task` names a manifest: a path or a file:// address whose file name ends in ".json" (a
// manifest's own end is ".ograf.json"; ReadManifest refuses any other name, with the name a manifest
// needs). Gives the file's path (percent escapes decoded) when it does.
std::optional<std::filesystem::path> ManifestPath(std::string_view task);

// The manifest at `path`, or why it cannot be shown (a text that completes "the graphic ... ").
std::variant<GraphicManifest, std::string> ReadManifest(const std::filesystem::path& path);

// Why the graphic at `path` cannot be rendered live (`offline` false) or in an offline run, as the
// manifest says it can be rendered (a text that completes "the graphic ... "); empty when it can.
std::string RenderingProblem(const GraphicManifest& graphic, const std::filesystem::path& path, bool offline);

// The data a graphic loads with when the host gave none: every property's "default" of an object
// schema, nested objects included (an object schema without defaults gives {}); null without a schema.
nlohmann::json DefaultData(const nlohmann::json& schema);

// The data a host gave with the fields it left out filled in from `defaults`, object by object, as a form
// made from the schema would have them.
nlohmann::json WithDefaults(nlohmann::json data, const nlohmann::json& defaults);

}  // namespace renderer
