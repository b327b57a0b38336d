/*
 * Reads the engine requirements out of a manifest and decides whether a given engine satisfies
 * them. Reading is lenient: parts of the wrong JSON type are skipped without an error. Meets then
 * needs one entry to fit, and within it one engine, whose version is compared number by number
 * through AtLeast.
 */
#include "renderer/graphic/render_requirements.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace renderer {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Each dotted part counts by its leading digits, or as 0 without any: "120.0.5" gives 120, 0, 5
// and "139-beta.2" gives 139, 2. An empty text gives no numbers.
std::vector<long long> Numbers(const std::string& version) {
    std::vector<long long> numbers;
    std::istringstream parts(version);
    for (std::string part; std::getline(parts, part, '.');) {
        std::size_t digits = 0;
        // Stopping at 18 digits keeps std::stoll within long long, so an overlong number is cut
        // short and does not throw.
        while (digits < part.size() && digits < 18 && std::isdigit(static_cast<unsigned char>(part[digits])))
            ++digits;
        numbers.push_back(digits == 0 ? 0 : std::stoll(part.substr(0, digits)));
    }
    return numbers;
}

// An engine that lacks the version in question fails, even when the requirement sets no minimum.
bool MeetsOne(const EngineRequirement& requirement, const EngineOffer& engine) {
    const std::string type = Lower(requirement.type);
    if (type == "chromium" || type == "chrome" || type == "cef" || type == "blink")
        return !engine.chromiumVersion.empty() && AtLeast(engine.chromiumVersion, requirement.minVersion);
    if (type == "qtwebengine" || type == "qt webengine")
        return !engine.qtVersion.empty() && AtLeast(engine.qtVersion, requirement.minVersion);
    return false;
}

}  // namespace

bool AtLeast(const std::string& version, const std::string& least) {
    std::vector<long long> have = Numbers(version), want = Numbers(least);
    const std::size_t length = std::max(have.size(), want.size());
    // Vectors compare element by element and a shorter prefix counts as less, so without the zeros
    // "139" would fall below "139.0". An empty `least` becomes all zeros and is met by any
    // version.
    have.resize(length, 0);
    want.resize(length, 0);
    return have >= want;
}

std::vector<RenderRequirement> ReadRenderRequirements(const nlohmann::json& manifest) {
    std::vector<RenderRequirement> requirements;
    const auto list = manifest.find("renderRequirements");
    if (list == manifest.end() || !list->is_array()) return requirements;
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_object()) continue;
        RenderRequirement requirement;
        if (const auto engines = entry.find("engine"); engines != entry.end() && engines->is_array()) {
            for (const nlohmann::json& engine : *engines) {
                // The key is checked first because operator[] on a const JSON object must not be
                // given a missing one.
                if (!engine.is_object() || !engine.contains("type") || !engine["type"].is_string()) continue;
                const auto version = engine.find("version");
                std::string least;
                if (version != engine.end() && version->is_object() && version->contains("min") &&
                    (*version)["min"].is_string())
                    least = (*version)["min"].get<std::string>();
                requirement.engines.push_back({engine["type"].get<std::string>(), least});
            }
        }
        // An entry without an engine array is kept with an empty list, which Meets counts as met.
        requirements.push_back(std::move(requirement));
    }
    return requirements;
}

bool Meets(const std::vector<RenderRequirement>& requirements, const EngineOffer& engine) {
    // Needed because any_of over an empty list is false.
    if (requirements.empty()) return true;
    return std::any_of(requirements.begin(), requirements.end(), [&](const RenderRequirement& requirement) {
        return requirement.engines.empty() ||
               std::any_of(requirement.engines.begin(), requirement.engines.end(),
                           [&](const EngineRequirement& one) { return MeetsOne(one, engine); });
    });
}

// Entries are flattened into one list, and an engine without a minimum appears by its type alone,
// as in "Chrome or CEF 120".
std::string DescribeEngines(const std::vector<RenderRequirement>& requirements) {
    std::string text;
    for (const RenderRequirement& requirement : requirements)
        for (const EngineRequirement& engine : requirement.engines) {
            if (!text.empty()) text.append(" or ");
            text.append(engine.type);
            if (!engine.minVersion.empty()) text.append(" ").append(engine.minVersion);
        }
    return text;
}

}  // namespace renderer
