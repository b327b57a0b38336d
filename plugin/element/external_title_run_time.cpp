// The run-time interfaces as every element answers them: the host's event, the task, the picture size
// and rate, the constant answers of a live source, and no sound.

#include <cmath>
#include <system_error>

#include "platform/kernel/last_error.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/external_title_base.h"
#include "plugin/resources/message_ids.h"
#include "plugin/resources/program_strings.h"

namespace element {

namespace {

HRESULT Answer(LONG* out, LONG value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// The caller owns the returned string: release() gives it up here, and a null result is reported
// as E_OUTOFMEMORY.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = com::MakeBstr(text).release();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CVqTMExternalTitleBase::Init(BSTR eventName) {
    std::lock_guard runTime(m_runTimeLock);
    // A held event marks a run time that has not been ended, so a second Init fails until
    // EndRunTime has dropped the event.
    if (m_hostEvent) return E_FAIL;
    // SysStringLen gives 0 for a null BSTR too, so null and empty names are both refused here.
    if (SysStringLen(eventName) == 0) return E_INVALIDARG;
    try {
        m_hostEvent.emplace(platform::NamedEvent::Open(platform::ToUtf8(com::BstrView(eventName))));
    } catch (const std::system_error& error) {
        // The exception carries an errno value; it becomes the thread's last error immediately
        // before ReportLastError, so that no other call can overwrite it in between.
        SetLastError(platform::Win32ErrorFromErrno(error.code().value()));
        return ReportLastError(false);
    }
    try {
        StartFifoThread();
    } catch (const _com_error& error) {
        StopFifoThread();
        return ReportComError(error, true);
    }
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::Uninit() {
    std::lock_guard runTime(m_runTimeLock);
    // Succeeds without a prior Init as well. It can block for about five seconds while the work
    // thread finishes, and m_runTimeLock keeps a new Init waiting meanwhile.
    EndRunTime();
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_Duration(LONG* frames) {
    return Answer(frames, -1);
}

HRESULT CVqTMExternalTitleBase::get_FrameWidth(LONG* width) {
    if (width == nullptr) return E_POINTER;
    SIZE size{};
    if (const HRESULT hr = get_FrameSize(&size); FAILED(hr)) return hr;
    *width = size.cx;
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_FrameHeight(LONG* height) {
    if (height == nullptr) return E_POINTER;
    SIZE size{};
    if (const HRESULT hr = get_FrameSize(&size); FAILED(hr)) return hr;
    *height = size.cy;
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_FrameSize(SIZE* size) {
    if (size == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    // Both sides must be nonzero for the stored size to count: 1920 x 0 falls through to GetSize.
    // The lock keeps the two sides from one pair, which separate width and height calls cannot
    // promise.
    if (m_frameSize.cx != 0 && m_frameSize.cy != 0) {
        *size = m_frameSize;
    } else {
        GetSize(*size);
    }
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_Interlaced(LONG* interlaced) {
    return Answer(interlaced, 0);
}

HRESULT CVqTMExternalTitleBase::get_FrameStep(LONG* step) {
    return Answer(step, 1);
}

HRESULT CVqTMExternalTitleBase::get_FileFilter(BSTR* filter) {
    return ReturnText(plugin::ProgramStrings().Load(plugin::msg::kFileFilter, GetLanguage()), filter);
}

HRESULT CVqTMExternalTitleBase::get_Task(BSTR* task) {
    // Checked before GetTask, so a null pointer costs no work; when GetTask fails, *task stays
    // unwritten.
    if (task == nullptr) return E_POINTER;
    std::wstring text;
    if (const HRESULT hr = GetTask(text); FAILED(hr)) return hr;
    return ReturnText(text, task);
}

HRESULT CVqTMExternalTitleBase::put_Task(BSTR task) {
    return SetTask(std::wstring(com::BstrView(task)));
}

HRESULT CVqTMExternalTitleBase::GetInfo(TaskInfo* pVal) {
    if (pVal == nullptr) return E_INVALIDARG;
    pVal->width = 0;
    pVal->height = 0;
    pVal->extra = 0;
    // The task field is read before it is written: the caller must set it to null to receive a
    // string, which it then owns. A non-null value is left as it is.
    if (pVal->task == nullptr) {
        std::wstring task;
        if (const HRESULT hr = GetTask(task); FAILED(hr)) return hr;
        pVal->task = com::MakeBstr(task).release();
        if (pVal->task == nullptr) return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_Position(LONG* frame) {
    return Answer(frame, 0);
}

HRESULT CVqTMExternalTitleBase::GetMarker(LONG, LONG* frame) {
    return Answer(frame, 0);
}

HRESULT CVqTMExternalTitleBase::Rewind() {
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::put_FramesPerSecond(double fps) {
    // Not a number and infinity would make the tick period meaningless.
    if (!std::isfinite(fps) || fps <= 0) return E_INVALIDARG;
    // A running work thread keeps its rate, because PictureRate prefers m_threadRate: setting 50
    // while it ticks at 25 takes effect only after Uninit and another Init.
    m_framesPerSecond = fps;
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::get_DroppedFrames(LONG* frames) {
    return Answer(frames, 0);
}

HRESULT CVqTMExternalTitleBase::GetFrameDelay(LONG, LONG* delay) {
    return Answer(delay, 0);
}

HRESULT CVqTMExternalTitleBase::OpenAudio(LONG, LONG, LONG, BOOL* enabled) {
    if (enabled == nullptr) return E_POINTER;
    *enabled = FALSE;
    // S_FALSE passes a SUCCEEDED test, so the refusal has to be read from *enabled.
    return S_FALSE;
}

HRESULT CVqTMExternalTitleBase::SetVolume(LONG) {
    return E_FAIL;
}

HRESULT CVqTMExternalTitleBase::ReadSamples(LONG, LONG, LONG, BYTE* samples, LONG* written) {
    // Null buffers get their own code, but valid ones fail too, and *written is never set.
    return samples == nullptr || written == nullptr ? E_INVALIDARG : E_FAIL;
}

HRESULT CVqTMExternalTitleBase::SeekAudio(LONG, LONG, LONG*) {
    return E_FAIL;
}

}  // namespace element
