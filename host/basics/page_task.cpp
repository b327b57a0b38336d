#include "host/basics/page_task.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/percent_escapes.h"

namespace host {

namespace {

bool IsAddress(std::string_view page) {
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':' (http:, file:, about:, data:).
    const std::size_t colon = page.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    const auto schemeChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.';
    };
    return std::all_of(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(colon), schemeChar) &&
           std::isalpha(static_cast<unsigned char>(page[0]));
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Why `path` is no page file: it is missing, a folder, or some other kind of file (a FIFO would hold the
// renderer's read for ever).
std::string NoPageFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    std::string why;
    if (std::filesystem::is_directory(status))
        why = "page file is a folder: ";
    else if (std::filesystem::exists(status))
        why = "page file is not a regular file: ";
    else
        why = "page file not found: ";
    why += path;
    return why;
}

// A path as the path of a file:// address: everything but the characters a path may hold unescaped
// is written as a percent escape.
std::string EncodePath(std::string_view path) {
    static constexpr std::string_view kPlain = "-._~!$&'()*+,;=:@/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            encoded += c;
        } else if (kPlain.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

}  // namespace

std::string PageTask(const std::string& page) {
    if (IsAddress(page)) {
        if (page.rfind("file://", 0) != 0) return page;
        const std::string_view rest = std::string_view(page).substr(7);
        const std::optional<std::string> path =
            frame::DecodePercentEscapes(rest.substr(0, rest.find_first_of("?#")));
        if (!path) throw PageError("page file not found: " + page);
        if (!IsFile(*path)) throw PageError(NoPageFile(*path));
        return page;
    }
    std::error_code error;
    // A file whose own name holds '?' or '#' is taken as it is; otherwise what follows the first such
    // character after which a file remains is a query or a fragment for the page.
    if (IsFile(page)) return std::filesystem::absolute(page, error).lexically_normal().string();
    for (std::size_t suffix = page.find_first_of("?#"); suffix != std::string::npos;
         suffix = page.find_first_of("?#", suffix + 1)) {
        const std::string path = page.substr(0, suffix);
        if (IsFile(path))
            return "file://" +
                   EncodePath(std::filesystem::absolute(path, error).lexically_normal().string()) +
                   page.substr(suffix);
    }
    throw PageError(NoPageFile(page.substr(0, page.find_first_of("?#"))));
}

}  // namespace host
