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
    m_frameReady.fetch_add(1);
    std::lock_guard lock(m_mutex);
    if (m_video == nullptr || m_runTime == nullptr) return S_OK;
    SIZE size{};
    if (FAILED(m_runTime->get_FrameSize(&size)) || size.cx <= 0 || size.cy <= 0) return S_OK;
    const std::int64_t capacity = std::int64_t{size.cx} * size.cy;
    m_pulling.pixels.resize(static_cast<std::size_t>(capacity) * 4);
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    const HRESULT hr = m_video->GetFrame(static_cast<LONG>(capacity), &width, &height, &alpha, &flag,
                                         m_pulling.pixels.data());
    // 1: the renderer has not painted yet; 64: the size changed between the two calls, the picture stays
    // announced and the next tick offers it again.
    if (hr != S_OK || width <= 0 || height <= 0) return S_OK;
    m_pulling.width = width;
    m_pulling.height = height;
    std::swap(m_pulling, m_kept);
    m_taken.fetch_add(1);
    return S_OK;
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
