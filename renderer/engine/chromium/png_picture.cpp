/*
 * Decodes a PNG with libspng to R, G, B, A and turns the pixels in place into premultiplied B, G,
 * R, A. The header is read and checked before the buffer is sized, and the conversion runs only on
 * a fully decoded image.
 */
#include "renderer/engine/chromium/png_picture.h"

#include <spng.h>

#include <memory>

namespace engine::chromium {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// x / 255, rounded, for x up to 255 * 255.
inline unsigned char DivideBy255(unsigned x) {
    // Divides without a division: 200 at alpha 128 is 25600, which gives 100.
    return static_cast<unsigned char>((x + 128 + ((x + 128) >> 8)) >> 8);
}

}  // namespace

void PremultiplyToBgra(unsigned char* pixels, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k, pixels += 4) {
        const unsigned char r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
        // At full alpha the colours keep their values, so swapping red and blue is enough.
        if (a == 255) {
            pixels[0] = b;
            pixels[2] = r;
            continue;
        }
        pixels[0] = DivideBy255(unsigned{b} * a);
        pixels[1] = DivideBy255(unsigned{g} * a);
        pixels[2] = DivideBy255(unsigned{r} * a);
    }
}

bool DecodePng(const unsigned char* png, std::size_t size, std::size_t largestPixels,
               DecodedPicture& picture) {
    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!context) return false;
    spng_set_crc_action(context.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    if (spng_set_png_buffer(context.get(), png, size) != 0) return false;
    spng_ihdr header{};
    if (spng_get_ihdr(context.get(), &header) != 0) return false;
    // Checked before the buffer grows, so `largestPixels` also bounds the memory taken; the
    // product is computed as size_t.
    if (header.width == 0 || header.height == 0 ||
        static_cast<std::size_t>(header.width) * header.height > largestPixels)
        return false;
    std::size_t bytes = 0;
    if (spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &bytes) != 0) return false;
    picture.pixels.resize(bytes);
    if (spng_decode_image(context.get(), picture.pixels.data(), bytes, SPNG_FMT_RGBA8, 0) != 0) return false;
    // Set only after the decode, while `pixels` is resized before it: the picture is meaningful
    // only when true is returned.
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    PremultiplyToBgra(picture.pixels.data(), bytes / 4);
    return true;
}

}  // namespace engine::chromium
