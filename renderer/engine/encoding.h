#pragma once

// The engine's text encodings.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

std::string Base64Encode(const void* data, std::size_t length);

// Percent-encodes every byte outside the unreserved set (letters, digits, "-_.!~*'()"); a blank becomes
// "+" when `usePlus` is set, "%20" otherwise.
std::string URIEncode(std::string_view text, bool usePlus);

}  // namespace engine
