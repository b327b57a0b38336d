/*
 * Finds, reads and checks a graphic's manifest, and works out the data the graphic starts with.
 * ManifestPath decides from a task's text alone whether it names a manifest; ReadManifest then
 * opens the file and gives either a filled GraphicManifest or the text of the first problem met.
 * RenderingProblem judges the two rendering flags read there. DefaultData takes starting values
 * from the schema, and WithDefaults fills the gaps in given data with such values.
 */
#include "renderer/graphic/graphic_manifest.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/bounded_json.h"
#include "common/percent_escapes.h"

namespace renderer {

namespace {

constexpr std::string_view kSuffix = ".ograf.json";
// A task of this ending is meant as a manifest, whatever its name: shown as a page it would be JSON text.
constexpr std::string_view kJsonSuffix = ".json";
constexpr std::uintmax_t kLargestManifest = 1 << 20;

// A relative path that stays inside the folder it is relative to, with "/" between its parts.
std::optional<std::string> InsidePath(std::string_view main) {
    if (main.empty() || main.front() == '/' || main.find('\\') != std::string_view::npos ||
        main.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Works on the text alone: "lib/../main.mjs" becomes "main.mjs", while "a/../../b.mjs" becomes
    // "../b.mjs" and is refused for its first part. Links are not seen here; ReadManifest follows
    // them later.
    const std::filesystem::path normal = std::filesystem::path(main).lexically_normal();
    if (normal.empty() || *normal.begin() == ".." || normal.is_absolute()) return std::nullopt;
    return normal.generic_string();
}

}  // namespace

std::optional<std::filesystem::path> ManifestPath(std::string_view task) {
    std::string_view path = task;
    // Declared outside the branch because `path` views this string until the return.
    std::optional<std::string> decoded;
    if (task.starts_with("file://")) {
        path = task.substr(7);
        // file://localhost/path and file:///path
        if (path.starts_with("localhost/")) path.remove_prefix(9);
        if (!path.starts_with('/')) return std::nullopt;
        // The query and fragment are cut before decoding, so an escaped "#" stays in the name:
        // "/a%23b.ograf.json?x=1" gives "/a#b.ograf.json".
        decoded = frame::DecodePercentEscapes(path.substr(0, path.find_first_of("?#")));
        if (!decoded) return std::nullopt;
        path = *decoded;
    } else if (!task.starts_with('/')) {
        return std::nullopt;
    }
    // A name before the suffix: "/.ograf.json" names no graphic.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.size() <= kJsonSuffix.size() || !name.ends_with(kJsonSuffix) || name == kSuffix)
        return std::nullopt;
    return std::filesystem::path(path);
}

std::variant<GraphicManifest, std::string> ReadManifest(const std::filesystem::path& path) {
    if (const std::string name = path.filename().string(); !name.ends_with(kSuffix) || name == kSuffix)
        return "manifest " + path.string() + " is not named as one: a graphic's manifest is named NAME" +
               std::string(kSuffix);
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error) return "manifest " + path.string() + " cannot be read: " + error.message();
    if (!std::filesystem::is_regular_file(file, error)) return "manifest " + path.string() + " is not a file";
    // A size that cannot be read comes back as the largest uintmax_t, so it is refused here too.
    if (std::filesystem::file_size(file, error) > kLargestManifest)
        return "manifest " + path.string() + " is larger than 1 MiB";
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit of `text`, not of `in`, so it passes here and is left to the
    // JSON parser.
    if (!in) return "manifest " + path.string() + " cannot be read";
    const std::string whole = text.str();
    const nlohmann::json manifest = frame::ParseBoundedJson(whole);
    if (manifest.is_discarded()) return "manifest " + path.string() + " " + frame::JsonProblem(whole);
    if (!manifest.is_object()) return "manifest " + path.string() + " is not a JSON object";

    // These two loops must come before the reads below: indexing a const object with a missing key
    // is undefined, and get throws on a wrong type.
    for (const char* field : {"$schema", "id", "name", "main"}) {
        const auto found = manifest.find(field);
        if (found == manifest.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
            return "manifest " + path.string() + " has no \"" + field + "\" text";
    }
    for (const char* field : {"supportsRealTime", "supportsNonRealTime"}) {
        const auto found = manifest.find(field);
        if (found == manifest.end() || !found->is_boolean())
            return "manifest " + path.string() + " has no \"" + field + "\" true or false";
    }
    GraphicManifest graphic;
    graphic.realTime = manifest["supportsRealTime"].get<bool>();
    graphic.nonRealTime = manifest["supportsNonRealTime"].get<bool>();
    // Taken from the resolved file: a manifest reached through a link has the folder of the link's
    // target.
    graphic.folder = file.parent_path();
    graphic.name = manifest["name"].get<std::string>();
    const std::optional<std::string> main = InsidePath(manifest["main"].get<std::string>());
    if (!main) return "manifest " + path.string() + ": its \"main\" is not a path inside its folder";
    graphic.main = *main;
    if (!std::filesystem::is_regular_file(graphic.folder / graphic.main, error))
        return "manifest " + path.string() + ": its main module " + graphic.main + " is not there";
    // A link may lead out of the folder, which is all the graphic is served from: the import would fail.
    const std::filesystem::path mainFile = std::filesystem::canonical(graphic.folder / graphic.main, error);
    // Compared part by part, not as text: "/g/ab/m.mjs" is not inside "/g/a", though the text
    // begins alike.
    if (error ||
        std::mismatch(graphic.folder.begin(), graphic.folder.end(), mainFile.begin(), mainFile.end()).first !=
            graphic.folder.end())
        return "manifest " + path.string() + ": its main module " + graphic.main + " leads out of its folder";
    // A schema that is not an object is dropped without an error and stays null.
    if (const auto schema = manifest.find("schema"); schema != manifest.end() && schema->is_object())
        graphic.schema = *schema;
    graphic.requirements = ReadRenderRequirements(manifest);
    return graphic;
}

std::string RenderingProblem(const GraphicManifest& graphic, const std::filesystem::path& path,
                             bool offline) {
    const std::string named = graphic.name + " (" + path.string() + ")";
    if (!graphic.realTime && !graphic.nonRealTime)
        return named + " is made for no rendering (supportsRealTime and supportsNonRealTime are false)";
    // Offline, a graphic made for real time only runs on the page's own clock, made virtual.
    if (offline || graphic.realTime) return {};
    return named +
           " is not made for real-time rendering (supportsRealTime is false); it can be rendered "
           "offline";
}

// Recursive, and safe so: a schema comes from a manifest, which nests no deeper than frame::kMaxJsonDepth.
nlohmann::json DefaultData(const nlohmann::json& schema) {
    if (!schema.is_object()) return nullptr;
    // A default on an object schema wins whole; the defaults of its properties are then not looked
    // at.
    if (const auto value = schema.find("default"); value != schema.end()) return *value;
    const auto properties = schema.find("properties");
    if (properties == schema.end() || !properties->is_object()) return nullptr;
    nlohmann::json data = nlohmann::json::object();
    // A property without a default gives null and is left out, while a nested object schema
    // without any gives {} and is kept.
    for (const auto& [name, property] : properties->items())
        if (nlohmann::json value = DefaultData(property); !value.is_null()) data[name] = std::move(value);
    return data;
}

// Recursive, and safe so: both come from JSON read with the depth bound.
nlohmann::json WithDefaults(nlohmann::json data, const nlohmann::json& defaults) {
    // A given value that is no object stands as it is, even null or an array.
    if (!data.is_object() || !defaults.is_object()) return data;
    for (const auto& [name, value] : defaults.items()) {
        const auto given = data.find(name);
        // With defaults {"a":{"x":0,"y":2},"b":3}, the data {"a":{"x":1}} becomes
        // {"a":{"x":1,"y":2},"b":3}.
        if (given == data.end())
            data[name] = value;
        else
            *given = WithDefaults(std::move(*given), value);
    }
    return data;
}

}  // namespace renderer
