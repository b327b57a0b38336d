#pragma once

// The files titlehost has ffmpeg encode (--out), each keeping the pictures' alpha, told by the file's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct EncodedFormat {
    std::string_view extension;  // ".mov"
    std::string_view codec;      // ffmpeg's name of the encoder
    std::string_view pixelFormat;
    std::vector<std::string> options;  // ffmpeg's output options after -c:v and -pix_fmt
};

// What --out says of the names it takes.
inline constexpr const char* kEncodedFormats =
    "a name ending in .mov (ProRes 4444), .webm (VP9) or .mkv (FFV1), each with alpha";

// The format of `file` by its name's ending (in any case); none for another ending.
std::optional<EncodedFormat> EncodedFormatOf(std::string_view file);

}  // namespace host
