#pragma once

// A tiny bitmap font for the times under the contact sheet's thumbnails: drawing text through Qt would
// need an application object and installed fonts, which a host run on a server may not have.

#include <QImage>
#include <string_view>

namespace host {

inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;

// Draws `text` (digits, '.', ':', 's', spaces; other characters as spaces) with its top left at (x, y),
// each font pixel a square of `scale` x `scale`, one font pixel between characters.
void DrawLabel(QImage& image, int x, int y, std::string_view text, QRgb colour, int scale);

// The width DrawLabel covers.
int LabelWidth(std::string_view text, int scale);

}  // namespace host
