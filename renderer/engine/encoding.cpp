/*
 * Turns raw bytes into Base64 and text into percent-encoded form, working on bytes without regard
 * to the text's character set.
 */
#include "renderer/engine/encoding.h"

#include <cstdint>

namespace engine {

std::string Base64Encode(const void* data, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string encoded;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    encoded.reserve((length + 2) / 3 * 4);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        // Missing bytes count as zero bits. The single byte M (0x4D) gives the indices 19 and 16,
        // then two pads: TQ==.
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        encoded.push_back(kAlphabet[(group >> 18) & 63]);
        encoded.push_back(kAlphabet[(group >> 12) & 63]);
        encoded.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        encoded.push_back(left > 2 ? kAlphabet[group & 63] : '=');
    }
    return encoded;
}

std::string URIEncode(std::string_view text, bool usePlus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kUnreserved = "-_.!~*'()";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    // Unsigned, so that the shift below gives an index from 0 to 15 even for bytes above 127: 0xC3
    // becomes %C3.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           kUnreserved.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            encoded.push_back(static_cast<char>(c));
        } else if (c == ' ' && usePlus) {
            // A plus sign in the text itself becomes %2B, so the two stay distinct.
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0xF]);
        }
    }
    return encoded;
}

}  // namespace engine
