/*
 * Rewrites each directive of a format into the form the C library's swprintf expects and prints
 * the arguments one at a time. FormatWideV copies literal text, splits a directive into flags,
 * width, precision, size and conversion, reads its argument with va_arg and lets AppendOne print
 * it. Arguments must be read in order and in the type the caller passed, because one wrong read
 * puts the later ones out of step.
 */
#include "platform/kernel/wide_format.h"

#include <cwchar>
#include <string_view>

#include "platform/kernel/utf8.h"

namespace platform {

namespace {

// The integer size a directive asks for. Default means 32 bits, which also covers "l", "w" and
// "I32"; a 64-bit argument needs "ll" or "I64".
enum class Size { Default, Short, Char, Long64, SizeT };

// Formats one argument with a C conversion directive that has no length modifier problems left:
// `directive` is "%" + flags + width + precision + the length glibc needs + the conversion.
template <typename... Value>
void AppendOne(std::wstring& out, const std::wstring& directive, const Value&... values) {
    std::wstring buffer(64, L'\0');
    for (;;) {
        const int n = std::swprintf(buffer.data(), buffer.size(), directive.c_str(), values...);
        if (n >= 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        // swprintf cannot say how much room it needs; widths are bounded by int, so grow until it fits.
        if (buffer.size() > (1u << 26)) return;
        // Sizes go 64, 128 and so on; the last try has 2^27 characters. The limit also ends the
        // loop for a directive that fails for another reason, and then nothing is appended.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::wstring FormatWideV(const wchar_t* format, va_list arguments) {
    std::wstring out;
    if (format == nullptr) return out;
    va_list args;
    // Reads from a copy, so the caller's list is not advanced; the va_end below belongs to this
    // copy.
    va_copy(args, arguments);
    const std::wstring_view text(format);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'%') {
            out += text[i++];
            continue;
        }
        const std::size_t start = i++;
        // Flags, width and precision are passed on as written; "*" takes its value from the arguments.
        std::wstring head = L"%";
        int stars[2] = {0, 0};
        int starCount = 0;
        while (i < text.size() && std::wstring_view(L"-+ #0").find(text[i]) != std::wstring_view::npos) {
            head += text[i++];
        }
        // Called at most twice, for width and then precision, so stars[] cannot overflow. A "*" is
        // read here because its int comes before the value in the argument list.
        auto takeNumber = [&] {
            if (i < text.size() && text[i] == L'*') {
                stars[starCount++] = va_arg(args, int);
                head += text[i++];
                return;
            }
            while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') head += text[i++];
        };
        takeNumber();
        if (i < text.size() && text[i] == L'.') {
            head += text[i++];
            takeNumber();
        }
        Size size = Size::Default;
        bool narrow = false;
        bool wide = false;
        // Longer modifiers are tested before their first letters: otherwise "%I64d" would be taken
        // as "I" followed by the conversion "6". `i` never exceeds the text size, so substr gives
        // an empty view at the end instead of throwing.
        if (text.substr(i, 3) == L"I64") {
            size = Size::Long64, i += 3;
        } else if (text.substr(i, 3) == L"I32") {
            i += 3;
        } else if (text.substr(i, 2) == L"ll") {
            size = Size::Long64, i += 2;
        } else if (text.substr(i, 2) == L"hh") {
            size = Size::Char, i += 2;
        } else if (i < text.size()) {
            switch (text[i]) {
                case L'h':
                    // "h" means short on an integer but narrow on text; both are noted because the
                    // conversion is not known yet.
                    size = Size::Short, narrow = true, ++i;
                    break;
                case L'l':
                case L'w':
                    wide = true, ++i;  // on integers the host's long is 32 bits: same as no modifier
                    break;
                case L'I':
                case L'z':
                    size = Size::SizeT, ++i;
                    break;
                default:
                    break;
            }
        }
        // The text ended inside a directive, as in "50%": it is printed as written.
        if (i >= text.size()) {
            out.append(text.substr(start));
            break;
        }
        const wchar_t conversion = text[i++];
        auto emit = [&](const std::wstring& directive, auto value) {
            if (starCount == 2) {
                AppendOne(out, directive, stars[0], stars[1], value);
            } else if (starCount == 1) {
                AppendOne(out, directive, stars[0], value);
            } else {
                AppendOne(out, directive, value);
            }
        };
        switch (conversion) {
            case L'%':
                out += L'%';
                break;
            case L'd':
            case L'i':
                if (size == Size::Long64) {
                    emit(head + L"ll" + conversion, va_arg(args, long long));
                } else if (size == Size::SizeT) {
                    emit(head + L"zd", va_arg(args, std::ptrdiff_t));
                } else {
                    int value = va_arg(args, int);
                    // Small integers arrive as int; cutting them back makes "%hd" print 70000 as
                    // 4464.
                    if (size == Size::Short) value = static_cast<short>(value);
                    if (size == Size::Char) value = static_cast<signed char>(value);
                    emit(head + conversion, value);
                }
                break;
            case L'u':
            case L'x':
            case L'X':
            case L'o':
                if (size == Size::Long64) {
                    emit(head + L"ll" + conversion, va_arg(args, unsigned long long));
                } else if (size == Size::SizeT) {
                    emit(head + L"z" + conversion, va_arg(args, std::size_t));
                } else {
                    unsigned value = va_arg(args, unsigned);
                    if (size == Size::Short) value = static_cast<unsigned short>(value);
                    if (size == Size::Char) value = static_cast<unsigned char>(value);
                    emit(head + conversion, value);
                }
                break;
            case L'f':
            case L'F':
            case L'e':
            case L'E':
            case L'g':
            case L'G':
            case L'a':
            case L'A':
                emit(head + conversion, va_arg(args, double));
                break;
            case L'p':
                emit(head + L'p', va_arg(args, void*));
                break;
            case L'c':
            case L'C': {
                // "%C" is narrow unless "l" or "w" is given, "%c" wide unless "h" is given.
                const bool isNarrow = conversion == L'C' ? !wide : narrow;
                const int value = va_arg(args, int);
                // The byte goes through unsigned char so that a negative char does not stay
                // negative as a wide one: -23 gives 0xE9.
                const wchar_t character = isNarrow ? static_cast<wchar_t>(static_cast<unsigned char>(value))
                                                   : static_cast<wchar_t>(value);
                emit(head + L"lc", static_cast<wint_t>(character));
                break;
            }
            case L's':
            case L'S': {
                const bool isNarrow = conversion == L'S' ? !wide : narrow;
                // Declared outside the branch because `value` may point into it until emit has
                // run.
                std::wstring converted;
                const wchar_t* value = nullptr;
                if (isNarrow) {
                    const char* narrowText = va_arg(args, const char*);
                    // Converting here, not in swprintf, reads the bytes as UTF-8 whatever the C
                    // locale is, and makes a precision count characters, not bytes.
                    converted = narrowText != nullptr ? FromUtf8(narrowText) : L"(null)";
                    value = converted.c_str();
                } else {
                    value = va_arg(args, const wchar_t*);
                    if (value == nullptr) value = L"(null)";
                }
                // swprintf takes a plain "%s" as narrow text, hence "ls" for the wide pointer.
                emit(head + L"ls", value);
                break;
            }
            // The pointer is still consumed, so the arguments after it stay in step.
            case L'n':
                (void)va_arg(args, void*);
                break;
            default:
                // Not a conversion: keep the text as written.
                out.append(text.substr(start, i - start));
                break;
        }
    }
    va_end(args);
    return out;
}

std::wstring FormatWide(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring result = FormatWideV(format, args);
    va_end(args);
    return result;
}

}  // namespace platform
