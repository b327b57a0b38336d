#pragma once

// The engine's last frame, taken from the scene graph after a sync instead of drawing the window: in the
// software scene graph the web view's picture node holds the very image the engine's compositor copied its
// frame into, and drawing the window would only clear it and blend that image onto it.

#include <QImage>
#include <QQuickItem>

namespace engine::qt {

// A shallow copy of the frame image of `view` (a web view item) as of the last sync; null when the view's
// nodes are not laid out as expected (then draw the window instead). Keep it no longer than the next sync:
// the engine writes its next frame into the same image, and a copy still held would make it copy the whole
// image first.
QImage EngineFrame(QQuickItem* view);

}  // namespace engine::qt
