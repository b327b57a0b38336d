/*
 * Reads the head of an HTTP/1 request, works out which bytes of a file its Range value asks for,
 * and writes the head of the answer. The steps share no state and the caller carries values
 * between them: the range text from ParseRequestHead goes into RangeAsked with the file's size,
 * and the BytesSent it gives fills the length and range fields in ResponseHead. The status is the
 * caller's choice, so it has to agree with RangeAsked's result: 206 for a part, 200 for the whole,
 * 416 for nothing.
 */
#include "renderer/engine/chromium/http_exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine::chromium {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameLetters(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    // The casts keep std::tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The next line of `text` without its end (CR LF, or LF alone), taken off `text`.
std::string_view TakeLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line end the whole rest is the line and `text` becomes empty, so a loop over the
    // lines still ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// A whole number of digits alone; nothing for anything else, an empty text or one too large.
std::optional<std::uint64_t> Number(std::string_view digits) {
    std::uint64_t value = 0;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front()))) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits must run to the very end, so "12x" is refused; a value beyond 64 bits comes back
    // as an error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 416:
            return "Range Not Satisfiable";
        default:
            return "Service Unavailable";
    }
}

}  // namespace

std::optional<RequestHead> ParseRequestHead(std::string_view text) {
    const std::string_view requestLine = TakeLine(text);
    const std::size_t methodEnd = requestLine.find(' ');
    const std::size_t targetEnd = requestLine.rfind(' ');
    // In "GET /a HTTP/1.1" the first space is at 3 and the last at 6, which leaves "/a" between
    // them. A line with one space, or with nothing between two, fails the second test.
    if (methodEnd == std::string_view::npos || targetEnd <= methodEnd + 1 ||
        !requestLine.substr(targetEnd + 1).starts_with("HTTP/1."))
        return std::nullopt;
    RequestHead head;
    head.method = requestLine.substr(0, methodEnd);
    head.target = requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    // The target was cut between the first and the last space, so a line of four words shows up
    // here as a space inside it.
    if (head.target.find(' ') != std::string::npos) return std::nullopt;
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        // One field line without a colon, or without a name before it, refuses the whole request.
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        // Field names are matched in either case; a later Range field replaces an earlier one.
        if (SameLetters(line.substr(0, colon), "range")) head.range = Trimmed(line.substr(colon + 1));
    }
    return head;
}

std::optional<BytesSent> RangeAsked(std::string_view range, std::uint64_t size) {
    const BytesSent whole{0, size, false};
    constexpr std::string_view kUnit = "bytes=";
    range = Trimmed(range);
    if (range.size() < kUnit.size() || !SameLetters(range.substr(0, kUnit.size()), kUnit)) return whole;
    const std::string_view bounds = Trimmed(range.substr(kUnit.size()));
    const std::size_t dash = bounds.find('-');
    if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) return whole;
    const std::string_view firstText = Trimmed(bounds.substr(0, dash));
    const std::string_view lastText = Trimmed(bounds.substr(dash + 1));
    if (firstText.empty()) {
        // The last N bytes.
        const std::optional<std::uint64_t> suffix = Number(lastText);
        if (!suffix) return whole;
        // "-0" asks for no bytes and an empty file has no last ones, so neither can be met.
        if (*suffix == 0 || size == 0) return std::nullopt;
        // "-500" of a file of 200 bytes becomes all 200 from byte 0, still marked as a part.
        const std::uint64_t length = std::min(*suffix, size);
        return BytesSent{size - length, length, true};
    }
    const std::optional<std::uint64_t> first = Number(firstText);
    const std::optional<std::uint64_t> last =
        lastText.empty() ? std::optional<std::uint64_t>() : Number(lastText);
    // Malformed bounds, and reversed ones such as "5-3", are settled before the size is looked at,
    // so they give the whole file rather than nothing.
    if (!first || (!lastText.empty() && (!last || *last < *first))) return whole;
    // This also turns away each range of an empty file, which keeps `size - 1` below from wrapping
    // around.
    if (*first >= size) return std::nullopt;
    // `end` is the last byte itself, not one past it: "100-999" of 500 bytes gives end 499 and
    // length 400.
    const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
    return BytesSent{*first, end - *first + 1, true};
}

std::string ResponseHead(int status, std::string_view mimeType, const BytesSent& sent, std::uint64_t size) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    const bool body = status == 200 || status == 206;
    if (body && !mimeType.empty()) head.append("Content-Type: ").append(mimeType).append("\r\n");
    head += "Content-Length: " + std::to_string(body ? sent.length : 0) + "\r\n";
    // The field names the last byte inclusively, so a 206 needs a `sent.length` of at least 1, as
    // RangeAsked's parts have.
    if (status == 206)
        head += "Content-Range: bytes " + std::to_string(sent.first) + "-" +
                std::to_string(sent.first + sent.length - 1) + "/" + std::to_string(size) + "\r\n";
    if (status == 416) head += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
    if (body || status == 416) head += "Accept-Ranges: bytes\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    return head;
}

}  // namespace engine::chromium
