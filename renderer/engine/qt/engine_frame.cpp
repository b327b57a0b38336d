#include "renderer/engine/qt/engine_frame.h"

#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qsgsoftwarepixmaptexture_p.h>

#include <QPixmap>
#include <QSGImageNode>
#include <cstring>

namespace engine::qt {

namespace {

// The private data of an item, reached through the member pointer a derived class may name, not through
// a call on the item: the engine's item class is not exported, and a checked call on it would fail.
struct ItemData : QQuickItem {
    static constexpr auto kMember = &ItemData::d_ptr;
};

}  // namespace

// The classes met here are known by name only (their type information is not exported), so neither the
// casts nor the member access can be checked at run time.
__attribute__((no_sanitize("vptr"))) QImage EngineFrame(QQuickItem* view) {
    if (view == nullptr) return {};
    for (QQuickItem* child : view->childItems()) {
        const auto* item = static_cast<QQuickItemPrivate*>((child->*ItemData::kMember).data());
        auto* node = dynamic_cast<QSGImageNode*>(item->paintNode);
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
