/*
 * Replaces each percent escape by the byte it names and copies everything else, a plus sign
 * included; one broken escape refuses the whole text.
 */
#include "common/percent_escapes.h"

namespace frame {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> DecodePercentEscapes(std::string_view text) {
    std::string decoded;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            decoded += text[k];
            continue;
        }
        // Two characters must follow the percent sign: "%2" is refused, while "%2F" gives 2 * 16 +
        // 15 = 47, a slash.
        if (k + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[k + 1]);
        const int low = HexValue(text[k + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        k += 2;
    }
    return decoded;
}

}  // namespace frame
