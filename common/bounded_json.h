#pragma once

// JSON that comes from outside (a host's data, a graphic's manifest, a message of the action stream) is
// read only through here. nlohmann's copy of a value recurses once per level of nesting, so a text of
// a million brackets would overflow the stack wherever it is next copied; a text that nests deeper than
// the bound is refused before any value is built from it.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace frame {

// The most arrays and objects one JSON text may hold within each other.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether `text` opens more than kMaxJsonDepth arrays and objects within each other (counted outside
// JSON strings, so a text that is no JSON is counted as far as a parser would go into it).
bool NestsTooDeep(std::string_view text);

// The value `text` holds, or a discarded value when it is no JSON or nests too deep.
nlohmann::json ParseBoundedJson(std::string_view text);

// Whether `text` is one JSON value that nests no deeper than kMaxJsonDepth.
bool IsBoundedJson(std::string_view text);

// Why ParseBoundedJson refused `text`, as the end of a sentence: "is not JSON", or that it nests too deep.
std::string BoundedJsonProblem(std::string_view text);

// Where and how `text`, which nests no deeper than the bound, first breaks JSON's syntax, for a person
// who wrote it ("line 9, column 1: syntax error while parsing object key - unexpected '}'; ..."), or
// nothing when it is JSON.
std::string JsonSyntaxError(std::string_view text);

// Why `text` is refused, for a person who wrote it, as the end of a sentence: that it nests too deep, or
// "is not JSON: " and where and how it first breaks JSON's syntax.
std::string JsonProblem(std::string_view text);

}  // namespace frame
