#pragma once

// The host's callback object, which the element calls on its own work thread: it only counts, so the
// element's thread never waits for the host, and the host's clock decides when to pull.

#include <atomic>
#include <cstdint>

#include "platform/com/com_object.h"
#include "plugin/element/host_interfaces.h"

namespace host {

class HostCallBack final : public com::ComObject<HostCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override {
        m_invalidated.fetch_add(1);
        return S_OK;
    }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override {
        m_frameReady.fetch_add(1);
        return S_OK;
    }

    std::uint64_t FramesAnnounced() const { return m_frameReady.load(); }
    // Each successful launch of the renderer invalidates the whole picture once.
    std::uint64_t Invalidations() const { return m_invalidated.load(); }

private:
    std::atomic<std::uint64_t> m_frameReady{0};
    std::atomic<std::uint64_t> m_invalidated{0};
};

}  // namespace host
