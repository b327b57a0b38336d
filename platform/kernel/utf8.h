#pragma once

// Conversions between wide text (UTF-32 in wchar_t) and the UTF-8 of files, environment and streams.

#include <string>
#include <string_view>

namespace platform {

// Code points that UTF-8 cannot carry (surrogates, values above 0x10FFFF) become U+FFFD.
std::string ToUtf8(std::wstring_view text);
// Malformed sequences become U+FFFD, one per offending byte.
std::wstring FromUtf8(std::string_view text);

}  // namespace platform
