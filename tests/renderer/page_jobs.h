#pragma once

// The job a script of the renderer's runs in the page (see renderer/shell/page_scripts.js), read back from
// the script as a test sees it through the fake engine, and the page's answer to it as a console line.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "renderer/shell/answer_mark.h"

namespace testing_support {

// Base 64 read back independently of the encoder; none for anything outside the alphabet.
inline std::optional<std::string> FromBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[at + k];
            const std::size_t value = kAlphabet.find(c);
            if (c == '=' && at + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (value == std::string::npos || padding > 0) {
                return std::nullopt;
            }
            group = group << 6 | (value == std::string::npos ? 0 : static_cast<std::uint32_t>(value));
        }
        out.push_back(static_cast<char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

// The fields of the job, as the script gives them: quoted ones without their quotes, bare ones as they
// stand. Empty when the script runs no job.
inline std::map<std::string, std::string> JobOf(const std::string& script) {
    std::map<std::string, std::string> fields;
    const std::size_t start = script.rfind(")({job: ");
    const std::size_t end = script.rfind("});");
    if (start == std::string::npos || end == std::string::npos || end < start) return fields;
    const std::string list = script.substr(start + 3, end - start - 3);
    for (std::size_t at = 0; at < list.size();) {
        std::size_t next = list.find(", ", at);
        if (next == std::string::npos) next = list.size();
        const std::string field = list.substr(at, next - at);
        const std::size_t colon = field.find(": ");
        std::string value = field.substr(colon + 2);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        fields[field.substr(0, colon)] = value;
        at = next + 2;
    }
    return fields;
}

// A text field of the job, decoded; "<absent>" or "<not base 64>" when it is neither.
inline std::string JobText(const std::string& script, const std::string& field) {
    const auto fields = JobOf(script);
    const auto found = fields.find(field);
    if (found == fields.end()) return "<absent>";
    return FromBase64(found->second).value_or("<not base 64>");
}

// The console line in which the page answers the job of `script` with `body`.
inline std::string AnswerLineOf(const std::string& script, const std::string& body) {
    std::string line(renderer::kAnswerMark);
    line += JobOf(script)["secret"];
    line += ':';
    line += body;
    return line;
}

}  // namespace testing_support
