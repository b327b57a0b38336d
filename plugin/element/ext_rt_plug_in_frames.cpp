// The picture hand-over: the host pulls the region's picture after FrameReady.

#include <cstring>
#include <new>

#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/frame_filter.h"

namespace element {

HRESULT CVqTMExtRTPlugIn::GetFrame(LONG capacity, LONG* width, LONG* height, LONG* alpha, LONG* flag,
                                   BYTE* pixels) {
    if (width == nullptr || height == nullptr || alpha == nullptr || flag == nullptr) return E_POINTER;
    *alpha = 255;
    *flag = 1;
    std::lock_guard lock(m_lock);
    if (m_regionHeader == nullptr) {
        if (capacity > 0) {
            if (pixels == nullptr) return E_POINTER;
            std::memset(pixels, 0, static_cast<std::size_t>(capacity) * frame::kBytesPerPixel);
        }
        *width = 0;
        *height = 0;
        return 1;
    }
    const SIZE size = m_frameSize;
    if (std::int64_t{size.cx} * size.cy > capacity) return 64;
    if (size.cx > 0 && size.cy > 0 && pixels == nullptr) return E_POINTER;
    // A host knows 64 as "nothing copied, the picture stays announced": the same holds for a picture the
    // renderer is still writing, and the next tick offers it again.
    if (const HRESULT hr = CopyFrame(pixels); hr != S_OK) return hr;
    *width = size.cx;
    *height = size.cy;
    return 0;
}

HRESULT CVqTMExtRTPlugIn::SetFrameForm(LONG form) {
    if ((form & ~frame::kFrameForms) != 0) return E_INVALIDARG;
    m_frameForm.store(form);
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::CopyFrame(BYTE* destination) {
    const bool hFilter = m_hFilter != 0, vFilter = m_vFilter != 0;
    const LONG form = m_frameForm.load();
    const bool topDown = (form & frame::kFrameTopDown) != 0, straight = (form & frame::kFrameStraight) != 0;
    const SIZE size = m_frameSize;
    // Working lines are made before the renderer is kept waiting, and only when a wider picture needs
    // more; when they cannot be had the host is told so, and the picture stays announced.
    const std::size_t scratch = plugin::link::CopyFrameScratchBytes(size.cx, hFilter, vFilter);
    if (m_scratch.size() < scratch) {
        try {
            m_scratch.resize(scratch);
        } catch (const std::bad_alloc&) {
            return ReportError(L"No memory for the picture filters", E_OUTOFMEMORY, true);
        }
    }
    const std::size_t smoothed =
        (hFilter || vFilter) && (topDown || straight)
            ? static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy) * 4
            : 0;
    if (m_smoothed.size() < smoothed) {
        try {
            m_smoothed.resize(smoothed);
        } catch (const std::bad_alloc&) {
            return ReportError(L"No memory for the picture filters", E_OUTOFMEMORY, true);
        }
    }
    using Read = plugin::link::FrameSection::Read;
    const Read read = m_section->ReadPicture([&](const std::uint8_t* source) {
        plugin::link::CopyFrameAs(source, destination, size.cx, size.cy, hFilter, vFilter, topDown, straight,
                                  m_scratch, m_smoothed);
    });
    if (read == Read::kBusy) return kFrameBusy;
    if (read == Read::kNew) {
        LetRegionNamesGo();
        if (m_offlineRun) {
            ++m_offlineTaken;
            m_offlineAnnounced = false;
        }
    }
    return S_OK;
}

}  // namespace element
