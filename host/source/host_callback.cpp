#include "host/source/host_callback.h"

#include <cstring>
#include <utility>

namespace host {

void HostCallBack::Attach(IVqTitleRunTime* runTime, IVqTitleVideoSource* video) {
    std::lock_guard lock(m_mutex);
    m_runTime = runTime;
    m_video = video;
}

void HostCallBack::Detach() {
    std::lock_guard lock(m_mutex);
    m_runTime = nullptr;
    m_video = nullptr;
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
    if (GetFrame().status != PullStatus::kCopied) return S_OK;
    std::swap(m_pulling, m_kept);
    m_taken.fetch_add(1);
    return S_OK;
}

PullResult HostCallBack::GetFrame() {
    if (m_video == nullptr || m_runTime == nullptr) return {};
    SIZE size{};
    if (FAILED(m_runTime->get_FrameSize(&size)) || size.cx <= 0 || size.cy <= 0) return {};
    const std::int64_t capacity = std::int64_t{size.cx} * size.cy;
    m_pulling.pixels.resize(static_cast<std::size_t>(capacity) * 4);
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    const HRESULT hr = m_video->GetFrame(static_cast<LONG>(capacity), &width, &height, &alpha, &flag,
                                         m_pulling.pixels.data());
    // 1: the renderer has not painted yet; 64: the size changed between the two calls, the picture stays
    // announced and the next tick offers it again.
    if (hr != S_OK || width <= 0 || height <= 0) return {};
    m_pulling.width = width;
    m_pulling.height = height;
    return {PullStatus::kCopied, width, height};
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
    if (GetFrame().status != PullStatus::kCopied) return false;
    std::swap(m_pulling, m_kept);
    m_taken.fetch_add(1);
    return true;
}

PictureSize HostCallBack::KeptSize() const {
    std::lock_guard lock(m_mutex);
    return {m_kept.width, m_kept.height};
}

PullResult HostCallBack::CopyKept(std::uint8_t* pixels, std::int64_t capacity) const {
    std::lock_guard lock(m_mutex);
    if (m_kept.width <= 0 || m_kept.height <= 0) return {PullStatus::kNoPicture, 0, 0};
    const std::int64_t needed = std::int64_t{m_kept.width} * m_kept.height;
    if (needed > capacity) return {PullStatus::kTooSmall, 0, 0};
    std::memcpy(pixels, m_kept.pixels.data(), static_cast<std::size_t>(needed) * 4);
    return {PullStatus::kCopied, m_kept.width, m_kept.height};
}

bool HostCallBack::ReadKept(const std::function<void(const Picture&)>& read) const {
    std::lock_guard lock(m_mutex);
    if (m_kept.width <= 0 || m_kept.height <= 0) return false;
    read(m_kept);
    return true;
}

}  // namespace host
