#pragma once

// The engine's questions and pictures of a windowless browser. The default answers are the engine's:
// an empty view and no reaction to paints.

#include "renderer/engine/browser.h"
#include "renderer/engine/types.h"

namespace engine {

class RenderHandler {
public:
    virtual ~RenderHandler() = default;

    // The size of the page view in pixels.
    virtual void GetViewRect(const RefPtr<Browser>& browser, Rect& rect) = 0;

    // One painted picture: width x height pixels, B, G, R, A, top line first, stride width x 4.
    virtual void OnPaint(const RefPtr<Browser>& browser, PaintElementType type, const RectList& dirtyRects,
                         const void* buffer, int width, int height) = 0;

    // In an offline run: whether the last picture painted has been taken, so that the next may be made.
    virtual bool PictureTaken() { return true; }
};

}  // namespace engine
