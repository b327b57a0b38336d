#pragma once

// The shell's pictures come as PNG with straight alpha; the region's are B, G, R, A with the colours
// premultiplied, as the engine paints them. Decoded with libspng, without the zlib checksum (the shell's
// PNG comes over our own socket, and the checksum costs a sixth of the decode), straight into that form.

#include <cstddef>
#include <string>
#include <vector>

namespace engine::chromium {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height x 4, top line first
};

// Decodes `png` into `picture` (its buffer reused); false for what is no PNG of at most `largestPixels`.
bool DecodePng(const unsigned char* png, std::size_t size, std::size_t largestPixels,
               DecodedPicture& picture);

// R, G, B, A with straight alpha, in place, into B, G, R, A premultiplied (each colour times alpha / 255,
// rounded).
void PremultiplyToBgra(unsigned char* pixels, std::size_t count);

}  // namespace engine::chromium
