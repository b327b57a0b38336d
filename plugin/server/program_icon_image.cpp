#include "plugin/server/program_icon_image.h"

#include <QImage>

#include "plugin/resources/program_icon.h"

static_assert(sizeof(plugin::IconPixel) == 4);

namespace server {

QPixmap ProgramIconPixmap(int side) {
    const std::vector<plugin::IconPixel> pixels = plugin::ProgramIcon(side);
    const int size = side > 24 ? 32 : 16;
    // IconPixel is laid out as the bytes R, G, B, A: the image reads the vector in place, so copy it out.
    const QImage image(reinterpret_cast<const uchar*>(pixels.data()), size, size, size * 4,
                       QImage::Format_RGBA8888);
    return QPixmap::fromImage(image.copy());
}

QIcon ProgramIconSet() {
    QIcon icon;
    icon.addPixmap(ProgramIconPixmap(16));
    icon.addPixmap(ProgramIconPixmap(32));
    return icon;
}

}  // namespace server
