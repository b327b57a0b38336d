// The web-page element's run time: the guarded run-time calls, the host's start and stop, and the tick
// that starts the renderer and announces its pictures.

#include "plugin/diagnostics/guarded_call.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/element/method_texts.h"

namespace element {

HRESULT CVqTMExtRTPlugIn::Init(BSTR eventName) {
    return diagnostics::GuardedCall(*this, "Base::Init(eventName)", method_text::kRunTimeInit,
                                    [&] { return CVqTMExternalTitleBase::Init(eventName); });
}

HRESULT CVqTMExtRTPlugIn::Uninit() {
    return diagnostics::GuardedCall(*this, "Base::Uninit()", method_text::kRunTimeUninit,
                                    [&] { return CVqTMExternalTitleBase::Uninit(); });
}

HRESULT CVqTMExtRTPlugIn::GetInfo(TaskInfo* pVal) {
    return diagnostics::GuardedCall(*this, "Base::GetInfo(pVal)", method_text::kGetInfo,
                                    [&] { return CVqTMExternalTitleBase::GetInfo(pVal); });
}

HRESULT CVqTMExtRTPlugIn::Notify(LONG state, LONG, LONG) {
    switch (state) {
        case 4:
            m_startRequested = 1;
            break;
        case 2:
            if (m_autoStart == 1) m_startRequested = 1;
            break;
        case 0:
            if (m_autoStart == 0) {
                std::lock_guard lock(m_lock);
                ReleaseRenderer();
                m_restartPending.exchange(1);
            }
            break;
        default:
            break;
    }
    return S_OK;
}

LONG CVqTMExtRTPlugIn::WorkTick() {
    if (m_restartPending.exchange(0) != 0) {
        HRESULT result = 1;
        if (m_startRequested != 0) {
            result = LaunchRenderer();
        } else {
            m_restartPending.exchange(1);
        }
        if (FAILED(result)) {
            result = 1;
            m_restartPending.exchange(1);
        }
        // A new renderer has painted nothing yet: the host then gets an empty picture of the new size.
        if (result == S_OK) NotifyFrameReady();
        return result;
    }
    bool ready = false;
    {
        std::lock_guard lock(m_lock);
        ready = m_regionHeader != nullptr && frame::IsFrameReady(*m_regionHeader);
    }
    if (ready) NotifyFrameReady();
    return 1;
}

}  // namespace element
