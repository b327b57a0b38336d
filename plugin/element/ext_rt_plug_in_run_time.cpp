// The web-page element's run time: the guarded run-time calls, the host's start and stop, and the tick
// that starts the renderer and announces its pictures.

#include <optional>
#include <utility>

#include "common/renderer_command_line.h"
#include "platform/kernel/utf8.h"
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

HRESULT CVqTMExtRTPlugIn::SetTask(const std::wstring& task) {
    // The renderer gets the task as one program argument: one the system cannot pass would only fail at
    // the next start, as a renderer that cannot be started at all.
    if (!frame::TaskFitsRendererCommandLine(platform::ToUtf8(task))) {
        return ReportError(L"The task is too long: the renderer's command line carries at most " +
                               std::to_wstring(frame::kLongestTaskBytes) + L" bytes of it (UTF-8)",
                           E_INVALIDARG, true);
    }
    const HRESULT hr = CVqTMExternalTitleBase::SetTask(task);
    // What was asked of the old page is not the new page's.
    if (SUCCEEDED(hr)) {
        m_channel.NewPage();
        // Nor is a run's place: the new page's run starts at its first picture.
        std::lock_guard lock(m_lock);
        m_offlineTaken = 0;
    }
    return hr;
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
                // A start asked for before the stop goes with it: a launch that had not yet taken it finds
                // none, and one that had is waited for and ended here.
                std::lock_guard lock(m_lock);
                m_startRequested = 0;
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
    // The page's actions and answers are the action channel's, on its own thread: no tick waits for them,
    // and they never wait for a tick.
    WatchRenderer();
    if (const std::optional<LONG> launched = LaunchWhenDue()) return *launched;
    AnnounceNewPicture();
    return 1;
}

std::optional<LONG> CVqTMExtRTPlugIn::LaunchWhenDue() {
    if (m_restartPending.exchange(0) == 0) return std::nullopt;
    const HRESULT launched = LaunchRenderer();
    if (launched == S_OK) {
        // A new renderer has painted nothing yet: the host then gets an empty picture of the new size. An
        // offline run's pictures are its renderer's alone, each counted.
        if (!m_runsOffline) NotifyFrameReady();
        return 0;
    }
    // Nothing asked for, or the launch failed: the restart stays pending. Without a task nothing is tried
    // again until a task is set.
    if (launched != kNoTask) m_restartPending.exchange(1);
    return 1;
}

void CVqTMExtRTPlugIn::AnnounceNewPicture() {
    bool ready = false;
    {
        std::lock_guard lock(m_lock);
        ready = m_regionHeader != nullptr && frame::IsFrameReady(*m_regionHeader);
        if (ready) LetRegionNamesGo();
        // An offline run looks for pictures every millisecond: each is announced once, so that a host
        // that takes one picture per announcement takes each once.
        if (ready && m_offlineRun) ready = !std::exchange(m_offlineAnnounced, true);
    }
    if (ready) NotifyFrameReady();
}

void CVqTMExtRTPlugIn::LetRegionNamesGo() {
    // A marked picture proves that the renderer has the region and its lock open: their names can go, and
    // nothing is left in /dev/shm whatever ends the processes later.
    if (m_section && !m_section->NamesRemoved()) m_section->RemoveNames();
}

}  // namespace element
