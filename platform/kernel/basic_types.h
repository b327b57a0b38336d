#pragma once

// The fixed-width integer names the host's interfaces and the system's calls are written in. Widths
// follow the 64-bit ABI the host was built for: "long" there is 32 bits, so LONG/ULONG are too.

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using ULONGLONG = std::uint64_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LANGID = std::uint16_t;
using LCID = std::uint32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A language identifier is a primary language in the low 10 bits and a sub-language above it.
inline constexpr LANGID MAKELANGID(WORD primary, WORD sublanguage) {
    return static_cast<LANGID>((sublanguage << 10) | primary);
}
inline constexpr WORD PRIMARYLANGID(LANGID language) {
    return language & 0x3FF;
}
inline constexpr LANGID LANGIDFROMLCID(LCID locale) {
    return static_cast<LANGID>(locale & 0xFFFF);
}
// Sort order 0 (the default) is the only one used here.
inline constexpr LCID MAKELCID(LANGID language) {
    return language;
}

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_RUSSIAN = 0x19;
inline constexpr LANGID kLanguageNeutral = 0x0000;
inline constexpr LANGID kLanguageEnglishUS = 0x0409;
inline constexpr LANGID kLanguageRussian = 0x0419;
