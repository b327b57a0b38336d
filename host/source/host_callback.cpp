#include "host/source/host_callback.h"

#include <cstring>
#include <utility>

#include "platform/com/com_ptr.h"
#include "plugin/remote/shared_frame_buffer.h"

namespace host {

void HostCallBack::Attach(IVqTitleRunTime* runTime, IVqTitleVideoSource* video) {
    std::lock_guard lock(m_mutex);
    m_runTime = runTime;
    m_video = video;
    // Only an element in another process has buffers of its server's to bind.
    com::ComPtr<ISharedFrameBuffer> shared;
    if (video != nullptr && SUCCEEDED(video->QueryInterface(IID_ISharedFrameBuffer, shared.PutVoid())))
        m_pool.Attach(shared.Get());
}

void HostCallBack::Detach() {
    std::lock_guard lock(m_mutex);
    m_runTime = nullptr;
    m_video = nullptr;
    m_pool.Attach(nullptr);
}

HRESULT HostCallBack::FrameReady() {
    {
        // Counted under the waits' lock, so that a wait cannot miss it between its look and its sleep.
        std::lock_guard lock(m_announcedMutex);
        m_frameReady.fetch_add(1);
    }
    m_announced.notify_all();
    if (m_hold) return S_OK;
    std::lock_guard lock(m_mutex);
    if (PullKept()) m_taken.fetch_add(1);
    return S_OK;
}

bool HostCallBack::PullKept() {
    if (m_video == nullptr || m_runTime == nullptr) return false;
    // The last picture's size first: asking for it each time would cost the server a second call per
    // picture. A picture that has grown meanwhile answers 64, and the size is asked for.
    for (bool asked = m_kept == nullptr;; asked = true) {
        SIZE size{};
        if (m_kept) size = {m_kept->width, m_kept->height};
        if (asked && (FAILED(m_runTime->get_FrameSize(&size)) || size.cx <= 0 || size.cy <= 0)) return false;
        const std::int64_t capacity = std::int64_t{size.cx} * size.cy;
        std::shared_ptr<std::uint8_t> buffer = m_pool.Take(static_cast<std::size_t>(capacity) * 4);
        if (!buffer) return false;
        LONG width = 0, height = 0, alpha = 0, flag = 0;
        const HRESULT hr =
            m_video->GetFrame(static_cast<LONG>(capacity), &width, &height, &alpha, &flag, buffer.get());
        if (hr == 64 && !asked) continue;
        // 1: the renderer has not painted yet; 64: the size changed between the two calls, the picture
        // stays announced and the next tick offers it again.
        if (hr != S_OK || width <= 0 || height <= 0) return false;
        auto kept = std::make_shared<Picture>();
        kept->width = width;
        kept->height = height;
        kept->shared = std::move(buffer);
        kept->form = m_form.load();
        m_kept = std::move(kept);
        return true;
    }
}

bool HostCallBack::WaitForAnnouncement(std::uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_announcedMutex);
    return m_announced.wait_for(lock, timeout, [&] { return m_frameReady.load() > after; });
}

PullResult HostCallBack::TakeAnnounced(std::uint8_t* pixels, std::int64_t capacity) {
    std::lock_guard lock(m_mutex);
    if (m_video == nullptr || m_runTime == nullptr) return {};
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    const HRESULT hr = m_video->GetFrame(static_cast<LONG>(capacity), &width, &height, &alpha, &flag, pixels);
    if (hr == 64) return {PullStatus::kTooSmall, 0, 0};
    if (hr != S_OK || width <= 0 || height <= 0) return {};
    m_taken.fetch_add(1);
    return {PullStatus::kCopied, width, height};
}

bool HostCallBack::TakeAnnouncedKept() {
    std::lock_guard lock(m_mutex);
    if (!PullKept()) return false;
    m_taken.fetch_add(1);
    return true;
}

PictureSize HostCallBack::KeptSize() const {
    std::lock_guard lock(m_mutex);
    if (!m_kept) return {};
    return {m_kept->width, m_kept->height};
}

PullResult HostCallBack::CopyKept(std::uint8_t* pixels, std::int64_t capacity) const {
    const std::shared_ptr<const Picture> kept = Kept();
    if (!kept) return {PullStatus::kNoPicture, 0, 0};
    const std::int64_t needed = std::int64_t{kept->width} * kept->height;
    if (needed > capacity) return {PullStatus::kTooSmall, 0, 0};
    std::memcpy(pixels, kept->Data(), static_cast<std::size_t>(needed) * 4);
    return {PullStatus::kCopied, kept->width, kept->height};
}

std::shared_ptr<const Picture> HostCallBack::Kept() const {
    std::lock_guard lock(m_mutex);
    return m_kept;
}

}  // namespace host
