#include "renderer/engine/qt/engine_frame.h"

#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qsgsoftwarepixmaptexture_p.h>

#include <QPixmap>
#include <QSGImageNode>
#include <cstring>

namespace engine::qt {

QImage EngineFrame(QQuickItem* view) {
    if (view == nullptr) return {};
    for (QQuickItem* child : view->childItems()) {
        auto* node = dynamic_cast<QSGImageNode*>(QQuickItemPrivate::get(child)->paintNode);
        QSGTexture* texture = node != nullptr ? node->texture() : nullptr;
        // The software scene graph's texture class is not exported: it is known by its name.
        if (texture == nullptr ||
            std::strcmp(texture->metaObject()->className(), "QSGSoftwarePixmapTexture") != 0)
            continue;
        // A raster pixmap hands out its image without copying it.
        return static_cast<QSGSoftwarePixmapTexture*>(texture)->pixmap().toImage();
    }
    return {};
}

}  // namespace engine::qt
