#pragma once

// printf-style formatting of wide text with the conventions the plug-in's formats are written in:
// "%s", "%ls" and "%ws" take a wide string, "%hs" and "%S" a narrow (UTF-8) one; "%c" a wide
// character, "%hc" and "%C" a narrow one; "l" on an integer means 32 bits (the host's long), "ll" and
// "I64" 64 bits. Flags, width and precision ("*" included) behave as in C. "%n" is not supported and
// prints nothing. A null string prints as "(null)".

#include <cstdarg>
#include <string>

namespace platform {

std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list arguments);

}  // namespace platform
