#include "common/call_names.h"

#include <algorithm>
#include <array>

namespace frame {

namespace {

// What a page's window calls itself: the path goes on from the window whatever these say.
constexpr std::array<std::string_view, 7> kWindowNames{"window", "self",   "globalThis", "top",
                                                       "parent", "frames", "opener"};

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
    // Where the path stands as it goes on: at the page's window, at a document, or at anything else.
    enum class At { Window, Document, Other } at = At::Window;
    while (!path.empty()) {
        const std::string_view part = TakePart(path);
        // Any function's constructor is Function.
        if (part == "constructor") return true;
        switch (at) {
            case At::Window:
                if (Holds(kScriptMakers, part)) return true;
                if (part == "document")
                    at = At::Document;
                else if (!Holds(kWindowNames, part))
                    at = At::Other;
                break;
            case At::Document:
                if (Holds(kDocumentScriptMakers, part)) return true;
                at = part == "defaultView" ? At::Window : At::Other;
                break;
            case At::Other:
                // An element's document is the page's document.
                if (part == "ownerDocument") at = At::Document;
                break;
        }
    }
    return false;
}

}  // namespace frame
