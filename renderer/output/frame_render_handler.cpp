#include "renderer/output/frame_render_handler.h"

#include <cstring>

#include "common/frame_region.h"

namespace renderer {

std::atomic<bool>& AutoplayPending() {
    static std::atomic<bool> pending{true};
    return pending;
}

namespace {

frame::FrameHeader& HeaderAt(unsigned char* region) {
    return *reinterpret_cast<frame::FrameHeader*>(region);
}

// The header lives in memory another process can write: take one copy and judge only that copy.
frame::FrameGeometry SnapshotGeometry(unsigned char* region) {
    frame::FrameHeader header;
    std::memcpy(&header, region, sizeof header);
    return frame::ReadGeometry(header);
}

}  // namespace

FrameRenderHandler::FrameRenderHandler(void* region, std::size_t mappedLength,
                                       platform::InterprocessMutex* frameLock)
    : m_region(mappedLength >= frame::kHeaderSize ? static_cast<unsigned char*>(region) : nullptr),
      m_mappedLength(mappedLength),
      m_frameLock(frameLock) {}

void FrameRenderHandler::GetViewRect(const engine::RefPtr<engine::Browser>&, engine::Rect& rect) {
    rect = {};
    if (m_region == nullptr) return;
    const frame::FrameGeometry geometry = SnapshotGeometry(m_region);
    if (!frame::GeometryError(geometry).empty()) return;
    rect.width = geometry.ViewWidth();
    rect.height = geometry.ViewHeight();
}

bool FrameRenderHandler::PictureTaken() {
    return m_region == nullptr || !frame::IsFrameReady(HeaderAt(m_region));
}

void FrameRenderHandler::OnPaint(const engine::RefPtr<engine::Browser>& browser,
                                 engine::PaintElementType type, const engine::RectList&, const void* buffer,
                                 int paintWidth, int paintHeight) {
    if (!browser || m_region == nullptr) return;

    if (AutoplayPending().exchange(false)) {
        if (engine::RefPtr<engine::Frame> frame = browser->GetMainFrame()) {
            frame->ExecuteJavaScript(kAutoplayScript, frame->GetURL(), 0);
        }
    }

    // Only a paint of the whole view can be cropped as the header says; popup widgets, a paint of
    // another size, or a header that promises more than the mapping holds are skipped untouched.
    const frame::FrameGeometry g = SnapshotGeometry(m_region);
    if (type != engine::PaintElementType::View) return;
    if (!frame::GeometryError(g).empty()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(g.width) * frame::kBytesPerPixel;
    const std::size_t pictureBytes = rowBytes * static_cast<std::size_t>(g.height);
    if (frame::kHeaderSize + pictureBytes > m_mappedLength) return;
    // An empty picture reads nothing, so any paint of the view announces it (an engine paints at least
    // one pixel even for an empty view).
    if (pictureBytes != 0 &&
        (buffer == nullptr || paintWidth != g.ViewWidth() || paintHeight != g.ViewHeight()))
        return;

    // A reader that holds the lock past the wait (stopped, or copying a huge picture on a loaded machine):
    // this paint is not written over its copy, and not lost either. A page that then stands still paints
    // no more by itself, so the view is asked for again, and written at the next chance.
    const platform::InterprocessLock lock(m_frameLock, std::chrono::milliseconds(frame::kFrameLockTimeoutMs));
    if (m_frameLock != nullptr && !lock.Locked()) {
        if (engine::RefPtr<engine::BrowserHost> host = browser->GetHost()) host->Invalidate(type);
        return;
    }

    const auto* source = static_cast<const unsigned char*>(buffer);
    const std::size_t sourceStride = static_cast<std::size_t>(paintWidth) * frame::kBytesPerPixel;
    const std::size_t sourceColumn = static_cast<std::size_t>(g.leftCrop) * frame::kBytesPerPixel;
    unsigned char* target = m_region + frame::kHeaderSize;
    // Walk the paint top-down (region rows last to first): reading the engine's buffer in address order
    // measured clearly faster than walking the region in order.
    for (std::int32_t i = g.height - 1; i >= 0; --i) {
        const std::size_t line = static_cast<std::size_t>(paintHeight - 1 - g.bottomCrop - i);
        std::memcpy(target + static_cast<std::size_t>(i) * rowBytes,
                    source + line * sourceStride + sourceColumn, rowBytes);
    }
    frame::PublishFrame(HeaderAt(m_region));
}

}  // namespace renderer
