#include "common/call_names.h"

#include <algorithm>
#include <array>

namespace frame {

namespace {

// What a page's window calls itself: the path goes on from the window whatever these say.
constexpr std::array<std::string_view, 6> kWindowNames{"window", "self",   "globalThis",
                                                       "top",    "parent", "frames"};

// Looked up from the window.
constexpr std::array<std::string_view, 5> kScriptMakers{"eval", "Function", "setTimeout", "setInterval",
                                                        "location"};

// Looked up from the document (document.location is the window's location).
constexpr std::array<std::string_view, 3> kDocumentScriptMakers{"write", "writeln", "location"};

bool IsIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

template <std::size_t N>
bool Holds(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The part of `path` before its first dot, taken off `path`.
std::string_view TakePart(std::string_view& path) {
    const std::size_t dot = path.find('.');
    const std::string_view part = path.substr(0, dot);
    path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
    return part;
}

}  // namespace

bool IsIdentifierPath(std::string_view path) {
    if (path.size() > kMaxCallName) return false;
    bool partStart = true;
    for (const char c : path) {
        if (partStart) {
            if (!IsIdentifierStart(c)) return false;
            partStart = false;
        } else if (c == '.') {
            partStart = true;
        } else if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return !partStart;
}

bool MakesScript(std::string_view path) {
    std::string_view part = TakePart(path);
    while (Holds(kWindowNames, part) && !path.empty()) part = TakePart(path);
    if (Holds(kScriptMakers, part)) return true;
    return part == "document" && Holds(kDocumentScriptMakers, TakePart(path));
}

}  // namespace frame
