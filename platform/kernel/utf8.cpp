/*
 * Converts by hand, so the result does not depend on the C locale. Both directions replace what
 * they cannot convert and go on, so neither reports an error.
 */
#include "platform/kernel/utf8.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wide : text) {
        char32_t c = static_cast<char32_t>(wide);
        if (!IsScalarValue(c)) c = kReplacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC shows the split into 4, 6 and 6 bits: 0xE2, 0x82, 0xAC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        // The smallest value that needs this length. It rejects overlong forms: 0xC0 0x80 decodes
        // to 0, which is below 0x80.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, minimum = 0x10000;
        }
        // A length of 0 marks a byte that cannot start a sequence, such as a stray 0x80 or 0xFF.
        // The size test comes first so that the loop does not read past the end.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid && c >= minimum && IsScalarValue(c)) {
            out += static_cast<wchar_t>(c);
            i += length;
        } else {
            // Stepping over one byte, not the whole sequence, keeps a valid character that follows
            // a broken lead: 0xE2 0x41 gives U+FFFD and then "A".
            out += static_cast<wchar_t>(kReplacement);
            ++i;
        }
    }
    return out;
}

}  // namespace platform
