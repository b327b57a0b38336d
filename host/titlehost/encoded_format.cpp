#include "host/titlehost/encoded_format.h"

#include <algorithm>
#include <cctype>

namespace host {

std::optional<EncodedFormat> EncodedFormatOf(std::string_view file) {
    std::string name(file);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // ProRes 4444 keeps alpha at 16 bits beside 10-bit 4:4:4 colour: what an editing suite takes.
    if (name.ends_with(".mov"))
        return EncodedFormat{".mov", "prores_ks", "yuva444p10le", {"-profile:v", "4444"}};
    // VP9's alpha is a second stream ffmpeg encodes beside the colour; constant quality, and a speed that
    // keeps a 1080p run near the renderer's own.
    if (name.ends_with(".webm"))
        return EncodedFormat{
            ".webm",
            "libvpx-vp9",
            "yuva420p",
            {"-b:v", "0", "-crf", "30", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"}};
    // FFV1 takes B, G, R, A as they are: the file holds the pictures exactly.
    if (name.ends_with(".mkv")) return EncodedFormat{".mkv", "ffv1", "bgra", {"-level", "3"}};
    return std::nullopt;
}

}  // namespace host
