/*
 * Turns a drawing made of letters into RGB pixels while compiling: Decode walks the rows and
 * Colour translates each letter. TypePicture then only hands out the finished array.
 */
#include "plugin/resources/type_picture.h"

#include <string_view>

namespace plugin {

namespace {

// A globe: the page can come from anywhere on the web.
constexpr std::string_view kRows[kTypePictureSide] = {
    "................",  //
    ".....oooooo.....",  //
    "...oolggbbboo...",  //
    "..oolgggggbboo..",  //
    "..obggggggbbgo..",  //
    ".obggggggbbbggo.",  //
    ".obbgggggbbbbgo.",  //
    ".obbbgggbbbbbgo.",  //
    ".obbbbggbbbbbbo.",  //
    ".obbbbgggbbbggo.",  //
    ".obbbbbggbbgggo.",  //
    "..obbbbgbbbggo..",  //
    "..oobbbbbbbboo..",  //
    "...oobbbbbboo...",  //
    ".....oooooo.....",  //
    "................",  //
};

// A letter without a case of its own, the dot included, becomes white. Pixels have no alpha, so
// the surround is opaque.
constexpr PicturePixel Colour(char code) {
    switch (code) {
        case 'o':
            return {0x1B, 0x3A, 0x6B};  // outline
        case 'b':
            return {0x2F, 0x7F, 0xD8};  // sea
        case 'g':
            return {0x3C, 0xA0, 0x4A};  // land
        case 'l':
            return {0xA8, 0xD4, 0xFF};  // highlight
        default:
            return {0xFF, 0xFF, 0xFF};  // background
    }
}

constexpr TypePicturePixels Decode() {
    TypePicturePixels pixels{};
    for (int y = 0; y < kTypePictureSide; ++y) {
        // Rows lie one after another: x = 5 in row 1 goes to index 1 * 16 + 5 = 21 and is an 'o',
        // the outline colour.
        for (int x = 0; x < kTypePictureSide; ++x) pixels[y * kTypePictureSide + x] = Colour(kRows[y][x]);
    }
    return pixels;
}

constexpr TypePicturePixels kPicture = Decode();

}  // namespace

const TypePicturePixels& TypePicture() {
    return kPicture;
}

}  // namespace plugin
