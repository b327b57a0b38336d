#pragma once

// The few parts of HTTP/1.1 that the file server speaks: the shell's network service asks for one file
// per connection, with GET or HEAD, perhaps for one range of its bytes (a video that seeks), and is
// answered with a head and the bytes, and the connection closes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::chromium {

// The longest request head read; the shell's are well under a kilobyte.
inline constexpr std::size_t kLongestRequestHead = 16 * 1024;

struct RequestHead {
    std::string method;
    std::string target;  // as sent: "/TICKET"
    std::string range;   // the Range field's value; empty without one
};

// A request's head, `text` ending with its blank line; nothing for what is no HTTP/1 request.
std::optional<RequestHead> ParseRequestHead(std::string_view text);

// Which bytes of a file go out: [first, first + length), and whether that is a part (206) or the whole.
struct BytesSent {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
    bool partial = false;
};

// What a Range field asks of a file of `size` bytes: one range of bytes, clipped to the file. Nothing
// when the range begins past its end (416). The whole file for no field, and for one that is not a single
// range of bytes (several ranges, another unit, a malformed one), which a server may pass over.
std::optional<BytesSent> RangeAsked(std::string_view range, std::uint64_t size);

// The head of an answer with `status` (200, 206, 400, 404, 405, 416 or 503). For 200 and 206, `sent` of
// a file of `size` bytes of `mimeType`; the others have no body. No answer may be stored (each address
// is good for one request) and the connection closes after it.
std::string ResponseHead(int status, std::string_view mimeType = {}, const BytesSent& sent = {},
                         std::uint64_t size = 0);

}  // namespace engine::chromium
