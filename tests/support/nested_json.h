#pragma once

// JSON texts that nest as deep as asked, to hold the readers of outside JSON to their bound.

#include <cstddef>
#include <string>

namespace testing_support {

// `depth` arrays within each other, with `inside` in the innermost.
inline std::string NestedArrays(std::size_t depth, const std::string& inside = "") {
    std::string text(depth, '[');
    text += inside;
    text.append(depth, ']');
    return text;
}

}  // namespace testing_support
