#pragma once

// Writes every painted picture of the page, cropped and turned bottom-up, into the frame region and
// raises its ready flag. The only writer of the region.

#include <atomic>
#include <cstddef>

#include "platform/kernel/interprocess_mutex.h"
#include "renderer/engine/render_handler.h"

namespace renderer {

// Set when the process starts, cleared by the first paint: the page's videos are started once per
// process, whatever page is then shown.
std::atomic<bool>& AutoplayPending();

inline constexpr const char* kAutoplayScript =
    "document.querySelectorAll('video').forEach(video => { video.play(); });";

class FrameRenderHandler : public engine::RenderHandler {
public:
    // `region` is the mapped region (its header first) of `mappedLength` bytes; the handler neither maps
    // nor unmaps it. A null region, or one too short for a header, makes every paint a no-op. With a
    // frame lock, each copy is made while holding it, so the plug-in never reads half a picture.
    FrameRenderHandler(void* region, std::size_t mappedLength,
                       platform::InterprocessMutex* frameLock = nullptr);

    void GetViewRect(const engine::RefPtr<engine::Browser>& browser, engine::Rect& rect) override;
    void OnPaint(const engine::RefPtr<engine::Browser>& browser, engine::PaintElementType type,
                 const engine::RectList& dirtyRects, const void* buffer, int width, int height) override;
    // The plug-in has cleared the ready flag since the last paint.
    bool PictureTaken() override;

private:
    unsigned char* m_region;
    std::size_t m_mappedLength;
    platform::InterprocessMutex* m_frameLock;
};

}  // namespace renderer
