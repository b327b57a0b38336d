#pragma once

// The element in the benchmark's own process: a callback that wants nothing, and the element with its
// tick in the benchmark's hands.

#include "platform/com/com_object.h"
#include "plugin/element/ext_rt_plug_in.h"

namespace bench {

class NoCallBack final : public com::ComObject<NoCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override { return S_OK; }
};

class BenchElement : public element::CVqTMExtRTPlugIn {
public:
    using CVqTMExtRTPlugIn::WorkTick;
};

}  // namespace bench
