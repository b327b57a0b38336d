// The element's work thread: started by the run-time Init, stopped by Uninit and by the last release.

#include <cerrno>
#include <new>
#include <system_error>

#include "common/picture_clock.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/thread_locale.h"
#include "plugin/diagnostics/hresult_guard.h"
#include "plugin/diagnostics/se_exception.h"
#include "plugin/diagnostics/work_thread_handlers.h"
#include "plugin/element/external_title_base.h"
#include "plugin/resources/message_ids.h"

namespace element {

namespace {

constexpr std::chrono::milliseconds kStopWait{5000};
// An offline run's next picture is made once the host has taken the last: it is looked for this often.
constexpr std::chrono::milliseconds kOfflineLook{1};

}  // namespace

void CVqTMExternalTitleBase::StartFifoThread() {
    diagnostics::HResultGuard hr;
    if (m_workLink) hr = ReportErrorId(plugin::msg::kFifoThreadAlreadyCreated, S_OK, true);
    m_restartPending.exchange(1);
    // No thread runs here, so this is the host's rate as it stands. Taken before the thread exists: its
    // first tick may launch a renderer, which must get the rate the thread ticks at.
    m_threadRate = PictureRate();
    try {
        auto link = std::make_shared<WorkLink>(this);
        m_thread = std::thread(&CVqTMExternalTitleBase::WorkThread, link);
        m_workLink = std::move(link);
    } catch (const std::system_error& error) {
        hr = ReportErrorId(plugin::msg::kFifoThreadNotCreated,
                           HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(error.code().value())), false);
    } catch (const std::bad_alloc&) {
        hr = ReportErrorId(plugin::msg::kFifoThreadNotCreated, E_OUTOFMEMORY, false);
    }
}

void CVqTMExternalTitleBase::StopFifoThread() {
    if (!m_workLink) return;
    m_workLink->Stop();
    // The thread itself stops it when the element's last reference was the thread's.
    if (m_thread.get_id() == std::this_thread::get_id() || !m_workLink->WaitUntilFinished(kStopWait)) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
    m_workLink.reset();
    m_threadRate = 0;
}

void CVqTMExternalTitleBase::WorkThread(std::shared_ptr<WorkLink> link) {
    if (link->Hold()) {
        CVqTMExternalTitleBase& element = link->Held();
        CoInitializeEx(nullptr, element.m_threadApartment);
        {
            diagnostics::ScopedSeExceptionTranslator translator;
            const diagnostics::WorkThreadTexts texts{[&element] {
                                                         std::lock_guard lock(element.m_stateLock);
                                                         return element.m_name;
                                                     },
                                                     [&element] {
                                                         std::wstring task;
                                                         element.GetTask(task);
                                                         return task;
                                                     }};
            // The handlers touch the element only when something escapes a tick, while it is held.
            diagnostics::RunWithLastChanceHandlers(element, texts, [&] {
                SetThreadLocale(MAKELCID(element.GetLanguage()));
                element.WorkLoop(element.PictureRate(), *link);
            });
        }
        link->LetGo();
        CoUninitialize();
    }
    link->Finish();
}

LONG CVqTMExternalTitleBase::WorkTick() {
    return 1;
}

void CVqTMExternalTitleBase::WorkLoop(double framesPerSecond, WorkLink& link) {
    // Ticks keep to a fixed beat of one period: waiting a whole period after each tick's work would run
    // slower than the picture rate (measured: about 20 ticks a second at 25) and lose pictures. The beat is
    // the renderer's grid shifted by half a period: the renderer paints at the host's rate on that grid, so
    // each tick finds the one picture painted since the last, however both wake-ups jitter (on a beat of
    // its own the tick could fall where the renderer writes, and see two pictures in one period and none in
    // the next). A thread that fell behind (the host kept it in FrameReady) ticks at the next beat, not in
    // a burst.
    const frame::PictureClock beat(framesPerSecond, 0.5);
    for (;;) {
        if (WorkTick() == 0) {
            if (const com::ComPtr<IVqTitleCallBack> callBack = CallBack()) callBack->Invalidate(-1);
        }
        const auto now = std::chrono::steady_clock::now();
        const auto wait = MakesOfflineRun()
                              ? kOfflineLook
                              : std::chrono::ceil<std::chrono::milliseconds>(beat.NextTick(now) - now);
        if (!link.Pause(wait)) return;  // the element may be gone: nothing of it is touched again
    }
}

double CVqTMExternalTitleBase::PictureRate() const {
    if (const double running = m_threadRate.load(); running > 0) return running;
    // put_FramesPerSecond keeps only rates above 0, for which there always is a picture rate.
    return frame::PictureRate(m_framesPerSecond.load()).value_or(frame::kFastestPictureRate);
}

void CVqTMExternalTitleBase::NotifyFrameReady() {
    if (const com::ComPtr<IVqTitleCallBack> callBack = CallBackFromGlobalTable()) callBack->FrameReady();
}

void CVqTMExternalTitleBase::ReleaseRenderer() {}

void CVqTMExternalTitleBase::EndRunTime() noexcept {
    m_hostEvent.reset();
    try {
        StopFifoThread();
    } catch (...) {
    }
    try {
        std::lock_guard lock(m_lock);
        ReleaseRenderer();
    } catch (...) {
    }
}

}  // namespace element
