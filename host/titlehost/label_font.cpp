/*
 * Draws short time labels straight into an image's pixels from a built-in table. DrawLabel looks
 * up each character's glyph and enlarges its set bits into squares; LabelWidth uses the same
 * character step, so the two must change together.
 */
#include "host/titlehost/label_font.h"

#include <array>

namespace host {

namespace {

// Five rows of three bits, the leftmost pixel in the highest bit.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The rows are octal, one digit for three pixels: 05 is 101, the two outer ones.
Glyph GlyphOf(char c) {
    switch (c) {
        case '0':
            return {07, 05, 05, 05, 07};
        case '1':
            return {02, 06, 02, 02, 07};
        case '2':
            return {07, 01, 07, 04, 07};
        case '3':
            return {07, 01, 07, 01, 07};
        case '4':
            return {05, 05, 07, 01, 01};
        case '5':
            return {07, 04, 07, 01, 07};
        case '6':
            return {07, 04, 07, 05, 07};
        case '7':
            return {07, 01, 01, 02, 02};
        case '8':
            return {07, 05, 07, 05, 07};
        case '9':
            return {07, 05, 07, 01, 07};
        case '.':
            return {00, 00, 00, 00, 02};
        case ':':
            return {00, 02, 00, 02, 00};
        case 's':
            return {00, 03, 04, 01, 06};
        default:
            return {00, 00, 00, 00, 00};
    }
}

}  // namespace

int LabelWidth(std::string_view text, int scale) {
    if (text.empty()) return 0;
    // The last character has no gap after it: four characters at scale 2 take 4 x 4 x 2 - 2 = 30
    // pixels.
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void DrawLabel(QImage& image, int x, int y, std::string_view text, QRgb colour, int scale) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const Glyph glyph = GlyphOf(text[k]);
        const int left = x + static_cast<int>(k) * (kGlyphWidth + 1) * scale;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column) {
                if ((glyph[row] >> (kGlyphWidth - 1 - column) & 1) == 0) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = left + column * scale + dx;
                        const int py = y + row * scale + dy;
                        // Labels that run over the image's edge are clipped pixel by pixel, so any
                        // x and y will do.
                        if (image.valid(px, py)) image.setPixel(px, py, colour);
                    }
            }
    }
}

}  // namespace host
