#pragma once

// The renderer's engines a benchmark measures: --engine chromium|qtwebengine|both (both unless told),
// each in the same run, so that their figures stand side by side on one machine in one state. Qt
// WebEngine goes first: the benchmarks' ratios were taken on it before the second engine came, and stay
// its figures; the other engine's ratio gets a line of its own.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/renderer_command_line.h"

namespace bench {

inline constexpr const char* kEngineUsage = "--engine chromium|qtwebengine|both";

inline std::vector<std::string> ParseEngines(std::string_view value) {
    if (value == "both") return {std::string(frame::kQtWebEngine), std::string(frame::kChromiumEngine)};
    if (value == frame::kQtWebEngine || value == frame::kChromiumEngine) return {std::string(value)};
    throw std::invalid_argument("--engine: chromium, qtwebengine or both, not " + std::string(value));
}

// Takes "--engine NAME" or "--engine=NAME" out of `arguments` wherever it stands; without it, both.
// Throws std::invalid_argument with a one-line reason.
inline std::vector<std::string> TakeEngines(std::vector<std::string>& arguments) {
    std::vector<std::string> engines = ParseEngines("both");
    for (std::size_t k = 0; k < arguments.size();) {
        const std::string& argument = arguments[k];
        if (argument == "--engine") {
            if (k + 1 == arguments.size()) throw std::invalid_argument("--engine: needs a value");
            engines = ParseEngines(arguments[k + 1]);
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(k),
                            arguments.begin() + static_cast<std::ptrdiff_t>(k + 2));
        } else if (argument.starts_with("--engine=")) {
            engines = ParseEngines(std::string_view(argument).substr(std::string_view("--engine=").size()));
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    return engines;
}

// The engines asked (taken out of `arguments`), or nothing after the benchmark `name` has said why and
// how `program` is called, on standard error.
inline std::optional<std::vector<std::string>> TakeEnginesOrSay(std::vector<std::string>& arguments,
                                                                const std::string& name,
                                                                const std::string& program) {
    try {
        return TakeEngines(arguments);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "%s: %s\nusage: %s [%s] [VITREL]\n", name.c_str(), error.what(), program.c_str(),
                     kEngineUsage);
        return std::nullopt;
    }
}

// The name a ratio line goes by: the benchmark's own for Qt WebEngine, "NAME-ENGINE" for another.
inline std::string RatioName(const std::string& bench, const std::string& engine) {
    return engine == frame::kQtWebEngine ? bench : bench + "-" + engine;
}

// The short name of an engine in a table's side column.
inline const char* EngineLabel(const std::string& engine) {
    return engine == frame::kQtWebEngine ? "qt" : "chromium";
}

}  // namespace bench
