/*
 * Turns a failed call's result into one line of text and back. The writer and the parser are built
 * from the same constant pieces, whose lengths the parser uses to compute positions, so a change
 * to the format must keep both in step. Parsing peels the text from its end: interface, quoted
 * source, code, and whatever is left in front is the description.
 */
#include "platform/com/remote/error_text.h"

#include <cstdio>
#include <string>

#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

constexpr std::string_view kCode = "HRESULT 0x";
constexpr std::size_t kHexDigits = 8;
constexpr std::string_view kBeforeSource = " (HRESULT 0x";
constexpr std::string_view kAfterCode = " from \"";
constexpr std::string_view kAfterSource = "\", interface ";
// 13 + 38 + 1 = 52 characters, counted from the source's closing quote to the final parenthesis.
constexpr std::size_t kTailLength = kAfterSource.size() + kGuidTextLength + 1;  // ... {GUID})
// 12 + 8 + 7 = 27 characters, the source's opening quote included.
constexpr std::size_t kHeadLength = kBeforeSource.size() + kHexDigits + kAfterCode.size();

std::string Hex(HRESULT hr) {
    char text[kHexDigits + 1];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
    return text;
}

std::optional<HRESULT> ParseHex(std::string_view text) {
    // Exactly eight digits fill the 32 bits, so the shifts below lose nothing.
    if (text.size() != kHexDigits) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value << 4 | digit;
    }
    return static_cast<HRESULT>(value);
}

// A D-Bus string cannot hold a NUL, and one would cut the text short: it is left out.
std::string Plain(std::wstring_view text) {
    std::string plain = platform::ToUtf8(text);
    std::erase(plain, '\0');
    return plain;
}

// Puts a backslash before each quote and backslash, so a"b becomes a\"b and no quote inside the
// source can pass for its opening one.
std::string Escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\') {
            // Steps onto the escaped character, which is appended below; a backslash at the end or
            // before another character is refused.
            if (++k == text.size() || (text[k] != '\\' && text[k] != '"')) return std::nullopt;
        } else if (text[k] == '"') {
            return std::nullopt;
        }
        plain += text[k];
    }
    return plain;
}

// Where the source's opening quote stands, scanning back from `end`.
std::optional<std::size_t> OpeningQuote(std::string_view text, std::size_t end) {
    // The test comes before the decrement, so the scan starts just before `end` and stops after
    // index 0 without wrapping.
    for (std::size_t at = end; at-- > 0;) {
        if (text[at] != '"') continue;
        std::size_t backslashes = 0;
        while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
        // In a\"b the quote follows one backslash, an odd run, and is passed over; the opening
        // quote follows the space after "from", a run of zero.
        if (backslashes % 2 == 0) return at;
        at -= backslashes;
    }
    return std::nullopt;
}

}  // namespace

std::string FailureText(const CallFailure& failure) {
    if (!failure.information) return std::string(kCode) + Hex(failure.hr);
    const CallFailure::Information& info = *failure.information;
    return Plain(info.description) + std::string(kBeforeSource) + Hex(failure.hr) + std::string(kAfterCode) +
           Escape(Plain(info.source)) + std::string(kAfterSource) + platform::ToUtf8(GuidToString(info.iid)) +
           ")";
}

std::optional<CallFailure> ParseFailureText(std::string_view text) {
    // The length must match too, since a description may itself begin with these words.
    if (text.size() == kCode.size() + kHexDigits && text.starts_with(kCode)) {
        const std::optional<HRESULT> hr = ParseHex(text.substr(kCode.size()));
        if (!hr) return std::nullopt;
        return CallFailure{*hr, std::nullopt};
    }
    // At least 27 + 52 = 79 characters are needed, which also keeps the subtraction below from
    // wrapping.
    if (text.size() < kHeadLength + kTailLength || !text.ends_with(')')) return std::nullopt;
    const std::size_t sourceEnd = text.size() - kTailLength;
    if (text.substr(sourceEnd, kAfterSource.size()) != kAfterSource) return std::nullopt;
    const std::optional<GUID> iid =
        GuidFromString(platform::FromUtf8(text.substr(sourceEnd + kAfterSource.size(), kGuidTextLength)));
    if (!iid) return std::nullopt;

    const std::optional<std::size_t> quote = OpeningQuote(text, sourceEnd);
    // Fewer than 27 characters up to and including the quote leave no room for the head, and the
    // next subtraction would wrap.
    if (!quote || *quote + 1 < kHeadLength) return std::nullopt;
    // With the description "Bad" the quote stands at 29, so the head starts at 30 - 27 = 3, the
    // description's length.
    const std::size_t head = *quote + 1 - kHeadLength;
    if (text.substr(head, kBeforeSource.size()) != kBeforeSource ||
        text.substr(head + kBeforeSource.size() + kHexDigits, kAfterCode.size()) != kAfterCode)
        return std::nullopt;
    const std::optional<HRESULT> hr = ParseHex(text.substr(head + kBeforeSource.size(), kHexDigits));
    const std::optional<std::string> source = Unescape(text.substr(*quote + 1, sourceEnd - *quote - 1));
    if (!hr || !source) return std::nullopt;
    return CallFailure{*hr, CallFailure::Information{platform::FromUtf8(*source),
                                                     platform::FromUtf8(text.substr(0, head)), *iid}};
}

}  // namespace com::remote
