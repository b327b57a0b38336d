#include "common/bounded_json.h"

#include <string>

namespace frame {

bool NestsTooDeep(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

nlohmann::json ParseBoundedJson(std::string_view text) {
    if (NestsTooDeep(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    // Without exceptions: a text that is no JSON gives a discarded value.
    return nlohmann::json::parse(text, nullptr, false);
}

bool IsBoundedJson(std::string_view text) {
    // accept builds no value, but a text refused here must be refused everywhere it is parsed.
    return !NestsTooDeep(text) && nlohmann::json::accept(text);
}

std::string BoundedJsonProblem(std::string_view text) {
    if (!NestsTooDeep(text)) return "is not JSON";
    std::string problem = "nests more than ";
    problem += std::to_string(kMaxJsonDepth);
    problem += " arrays and objects deep";
    return problem;
}

std::string JsonSyntaxError(std::string_view text) {
    if (NestsTooDeep(text)) return BoundedJsonProblem(text);
    try {
        const nlohmann::json parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The library's text names its own exception first: the person needs the place and the cause.
        const std::string what = error.what();
        constexpr std::string_view kAt = "parse error at ";
        const std::size_t at = what.find(kAt);
        return at == std::string::npos ? what : what.substr(at + kAt.size());
    } catch (const nlohmann::json::exception& error) {
        // A number too large for a double is refused by the library as out of range, not as syntax.
        const std::string what = error.what();
        const std::size_t end = what.find("] ");
        return end == std::string::npos ? what : what.substr(end + 2);
    }
    return {};
}

std::string JsonProblem(std::string_view text) {
    if (NestsTooDeep(text)) return BoundedJsonProblem(text);
    return "is not JSON: " + JsonSyntaxError(text);
}

}  // namespace frame
