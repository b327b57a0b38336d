/*
 * Converts GUIDs between the struct and their text, and makes random ones. Both directions go
 * through sixteen bytes in written order, the high byte of each field first, and share one table
 * of digit positions, so that what one writes the other reads back. The functions outside the
 * namespace wrap these with pointer checks and turn a failed parse into an HRESULT or a short
 * buffer into 0.
 */
#include "platform/com/guid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cwchar>
#include <system_error>

namespace com {

namespace {

// Positions of the 32 digits in the text, in the order of the GUID's bytes as written.
constexpr std::array<int, 16> kBytePositions = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};

// Gives -1 for a character that is no hexadecimal digit, so callers must test the sign before
// combining digits.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// Shifts, not a memory copy, fix the order: a Data1 of 0x0000033A gives 00 00 03 3A whatever the
// machine's byte order.
std::array<BYTE, 16> WrittenBytes(const GUID& guid) {
    return {static_cast<BYTE>(guid.Data1 >> 24),
            static_cast<BYTE>(guid.Data1 >> 16),
            static_cast<BYTE>(guid.Data1 >> 8),
            static_cast<BYTE>(guid.Data1),
            static_cast<BYTE>(guid.Data2 >> 8),
            static_cast<BYTE>(guid.Data2),
            static_cast<BYTE>(guid.Data3 >> 8),
            static_cast<BYTE>(guid.Data3),
            guid.Data4[0],
            guid.Data4[1],
            guid.Data4[2],
            guid.Data4[3],
            guid.Data4[4],
            guid.Data4[5],
            guid.Data4[6],
            guid.Data4[7]};
}

}  // namespace

std::wstring GuidToString(const GUID& guid) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text = L"{00000000-0000-0000-0000-000000000000}";
    const auto bytes = WrittenBytes(guid);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The template already holds braces and dashes, and only digits are overwritten: byte 4
        // goes to positions 10 and 11, just after the dash at 9.
        text[kBytePositions[i]] = kDigits[bytes[i] >> 4];
        text[kBytePositions[i] + 1] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

std::optional<GUID> GuidFromString(std::wstring_view text) {
    // The length is tested first because front(), back() and the fixed positions used below are
    // valid only for a text of 38 characters.
    if (text.size() != kGuidTextLength || text.front() != L'{' || text.back() != L'}') return std::nullopt;
    for (int dash : {9, 14, 19, 24}) {
        if (text[dash] != L'-') return std::nullopt;
    }
    std::array<BYTE, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexValue(text[kBytePositions[i]]);
        const int low = HexValue(text[kBytePositions[i] + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<BYTE>(high << 4 | low);
    }
    GUID guid{};
    // Widened to DWORD before the shift: a BYTE would promote to a signed int, which 0x80 << 24
    // does not fit.
    guid.Data1 = DWORD{bytes[0]} << 24 | DWORD{bytes[1]} << 16 | DWORD{bytes[2]} << 8 | bytes[3];
    guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

GUID NewGuid() {
    // Straight from the kernel's generator. No per-thread generator object: its 5 KB of thread-local
    // state would not fit the static TLS a library loaded at run time (a GStreamer plug-in) may take.
    std::array<BYTE, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so each
        // round asks for the rest.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (got < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    GUID guid{};
    guid.Data1 = DWORD{bytes[0]} << 24 | DWORD{bytes[1]} << 16 | DWORD{bytes[2]} << 8 | bytes[3];
    guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // Bytes AB CD become 0x0BCD and then 0x4BCD, so the third group of the text starts with 4.
    guid.Data3 = static_cast<WORD>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    // The top two bits become 10: 0xFF turns into 0xBF, and the fourth group starts with 8, 9, A
    // or B.
    guid.Data4[0] = static_cast<BYTE>((guid.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

}  // namespace com

int StringFromGUID2(REFGUID guid, wchar_t* buffer, int size) {
    // The size counts characters, not bytes; a short buffer is left untouched.
    if (buffer == nullptr || size < kGuidTextLength + 1) return 0;
    const std::wstring text = com::GuidToString(guid);
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return kGuidTextLength + 1;
}

HRESULT CLSIDFromString(const wchar_t* text, CLSID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    // Null is caught here because a string view cannot be built from a null pointer.
    const auto parsed = text != nullptr ? com::GuidFromString(text) : std::nullopt;
    *guid = parsed.value_or(GUID_NULL);
    return parsed ? S_OK : CO_E_CLASSSTRING;
}

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    *guid = com::NewGuid();
    return S_OK;
}
