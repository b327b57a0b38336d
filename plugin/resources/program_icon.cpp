#include "plugin/resources/program_icon.h"

#include <string_view>

namespace plugin {

namespace {

constexpr int kSide = 16;

// A screen showing a page with a name strap in its lower third: what the program puts on air.
constexpr std::string_view kRows[kSide] = {
    "................",  //
    ".kkkkkkkkkkkkkk.",  //
    ".kbbbbbbbbbbbbk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwccccccwwwwwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwggggwwyyyywk.",  //
    ".kwggggwwyyyywk.",  //
    ".kwggggwwwwwwwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kwrrrrrrrrrrwk.",  //
    ".kwrrrrrrrrrrwk.",  //
    ".kwwwwwwwwwwwwk.",  //
    ".kkkkkkkkkkkkkk.",  //
    "......kkkk......",  //
    "....kkkkkkkk....",  //
};

// Colours of the standard 16-colour palette.
constexpr IconPixel Colour(char code) {
    switch (code) {
        case 'k':
            return {0x00, 0x00, 0x00, 0xFF};
        case 'b':
            return {0x00, 0x00, 0x80, 0xFF};
        case 'w':
            return {0xFF, 0xFF, 0xFF, 0xFF};
        case 'c':
            return {0x00, 0x80, 0x80, 0xFF};
        case 'g':
            return {0x00, 0x80, 0x00, 0xFF};
        case 'y':
            return {0xFF, 0xFF, 0x00, 0xFF};
        case 'r':
            return {0xFF, 0x00, 0x00, 0xFF};
        default:
            return {0x00, 0x00, 0x00, 0x00};
    }
}

}  // namespace

std::vector<IconPixel> ProgramIcon(int side) {
    // The large icon is the small one drawn with 2 x 2 pixels, so that it stays crisp.
    const int scale = side > 24 ? 2 : 1;
    const int size = kSide * scale;
    std::vector<IconPixel> pixels;
    pixels.reserve(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            pixels.push_back(Colour(kRows[y / scale][static_cast<std::size_t>(x / scale)]));
    }
    return pixels;
}

}  // namespace plugin
