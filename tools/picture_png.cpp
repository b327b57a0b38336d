#include "tools/picture_png.h"

#include <QImage>
#include <QString>

namespace tools {

bool SavePicturePng(const unsigned char* pixels, std::int32_t width, std::int32_t height,
                    const std::string& path) {
    // On a little-endian machine a premultiplied ARGB32 pixel is stored as B, G, R, A, the region's order;
    // only the row order has to be turned. mirrored() makes the deep copy the region must not be held by.
    const QImage region(pixels, width, height, static_cast<qsizetype>(width) * frame::kBytesPerPixel,
                        QImage::Format_ARGB32_Premultiplied);
    return region.mirrored(false, true).save(QString::fromStdString(path), "PNG");
}

}  // namespace tools
