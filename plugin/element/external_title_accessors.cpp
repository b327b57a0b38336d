// Naming, geometry, hold, the type picture and the task of the element.

#include <cstddef>

#include "platform/kernel/thread_locale.h"
#include "plugin/diagnostics/guarded_call.h"
#include "plugin/element/external_title_base.h"
#include "plugin/element/method_texts.h"
#include "plugin/resources/message_ids.h"
#include "plugin/resources/program_strings.h"
#include "plugin/resources/type_picture.h"

namespace element {

namespace {

// Depends on the calling thread, so two callers with different locales can get different texts
// from one element.
LANGID ThreadLanguage() {
    return LANGIDFROMLCID(GetThreadLocale());
}

// Hands a text to the caller as a new BSTR.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    *out = com::MakeBstr(text).release();
    // A null pointer is taken as a failed allocation. Otherwise the caller owns the string and
    // frees it with SysFreeString.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Toward zero to an even number: 7 -> 6, -3 -> -2, 1 -> 0.
LONG EvenTowardZero(LONG value) {
    // The remainder has the sign of the value: -3 % 2 is -1, and -3 - (-1) gives -2. Clearing the
    // lowest bit instead would give -4, away from zero.
    return value - value % 2;
}

}  // namespace

HRESULT CVqTMExternalTitleBase::put_Name(BSTR name) {
    return SetName(std::wstring(com::BstrView(name)));
}

// The out pointer is cleared before the guarded call, so a failure leaves the caller nothing to
// free. The BSTR is made only after GetName has succeeded.
HRESULT CVqTMExternalTitleBase::get_Name(BSTR* name) {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    std::wstring text;
    const HRESULT hr = diagnostics::GuardedCall(*this, "GetName(&name)", method_text::kGetName,
                                                [&] { return GetName(text); });
    if (FAILED(hr)) return hr;
    return ReturnText(text, name);
}

HRESULT CVqTMExternalTitleBase::get_TypeName(BSTR* name) {
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    std::wstring text;
    const HRESULT hr = diagnostics::GuardedCall(*this, "GetType(&name)", method_text::kGetTypeName,
                                                [&] { return GetType(text); });
    if (FAILED(hr)) return hr;
    return ReturnText(text, name);
}

// Asks for the calling thread's language directly, whereas GetType tries the element's language
// first.
HRESULT CVqTMExternalTitleBase::get_TypeDescription(BSTR* text) {
    if (text == nullptr) return E_POINTER;
    return ReturnText(plugin::ProgramStrings().Load(plugin::msg::kTypeDescription, ThreadLanguage()), text);
}

HRESULT CVqTMExternalTitleBase::get_ContractVersion(LONG* version) {
    if (version == nullptr) return E_POINTER;
    *version = 1;
    return S_OK;
}

// Works on a local value, so the caller's SIZE is untouched when GetSize fails.
HRESULT CVqTMExternalTitleBase::get_Size(SIZE* size) {
    if (size == nullptr) return E_POINTER;
    SIZE value{};
    const HRESULT hr = diagnostics::GuardedCall(*this, "GetSize(&val)", method_text::kGetSize,
                                                [&] { return GetSize(value); });
    if (FAILED(hr)) return hr;
    *size = value;
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::put_Size(SIZE size) {
    return SetSize(size);
}

// A grid of 7 x 5 is stored as 6 x 4, and a side of 1 becomes 0. Init sets its grid through this
// method too, so both ways round alike.
HRESULT CVqTMExternalTitleBase::put_Grid(SIZE grid) {
    std::lock_guard lock(m_stateLock);
    m_grid = {EvenTowardZero(grid.cx), EvenTowardZero(grid.cy)};
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::put_Location(POINT location) {
    std::lock_guard lock(m_stateLock);
    m_location = location;
    return S_OK;
}

// A flag, not a count: one Unhold undoes any number of Holds.
HRESULT CVqTMExternalTitleBase::Hold() {
    m_holdFlag.exchange(1);
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::Unhold() {
    m_holdFlag.exchange(0);
    return S_OK;
}

// Writes four bytes per pixel: blue, green, red and a constant 255. `count` is in pixels and must
// match exactly, so a larger buffer is refused as well; the buffer needs four times that many
// bytes.
HRESULT CVqTMExternalTitleBase::GetIcon(IconBuffer* icon) {
    constexpr LONG kPixels = plugin::kTypePictureSide * plugin::kTypePictureSide;
    if (icon == nullptr) return E_POINTER;
    if (icon->count != kPixels) return E_INVALIDARG;
    if (icon->pixels == nullptr) return E_POINTER;
    BYTE* out = icon->pixels;
    for (const plugin::PicturePixel& pixel : plugin::TypePicture()) {
        *out++ = pixel.blue;
        *out++ = pixel.green;
        *out++ = pixel.red;
        *out++ = 255;
    }
    return S_OK;
}

// An empty text in the element's language leads to a second try in the calling thread's language.
// The result is S_OK even when that is empty too.
HRESULT CVqTMExternalTitleBase::GetType(std::wstring& type) {
    type = plugin::ProgramStrings().Load(plugin::msg::kTypeName, GetLanguage());
    if (type.empty()) type = plugin::ProgramStrings().Load(plugin::msg::kTypeName, ThreadLanguage());
    return S_OK;
}

// Setting an empty name brings the type name back, since GetName treats empty as not set.
HRESULT CVqTMExternalTitleBase::SetName(const std::wstring& name) {
    std::lock_guard lock(m_stateLock);
    m_name = name;
    return S_OK;
}

// Takes the lock twice and lets it go in between, because GetType is virtual and loads a string,
// which must not happen under m_stateLock.
HRESULT CVqTMExternalTitleBase::GetName(std::wstring& name) {
    {
        std::lock_guard lock(m_stateLock);
        if (!m_name.empty()) {
            name = m_name;
            return S_OK;
        }
    }
    std::wstring type;
    if (const HRESULT hr = GetType(type); FAILED(hr)) return hr;
    std::lock_guard lock(m_stateLock);
    // Tested again because a SetName may have come between the two locks; its name then wins over
    // the type name.
    if (m_name.empty()) m_name = type;
    name = m_name;
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::SetSize(SIZE size) {
    std::lock_guard lock(m_stateLock);
    m_size.Assign(size);
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::GetSize(SIZE& size) {
    std::lock_guard lock(m_stateLock);
    size = m_size.Value();
    return S_OK;
}

// Asks for the size before taking m_lock, then changes size, task and restart request together, so
// a launch, which holds the same lock, finds them matching. The task is stored even when GetInfo
// returns a failure, and that result is passed on.
HRESULT CVqTMExternalTitleBase::SetTask(const std::wstring& task) {
    try {
        // The picture size of the new task, as the element's own GetInfo tells it (not known: 0 x 0).
        TaskInfo info{};
        info.cbSize = sizeof info;
        com::UniqueBstr text = com::MakeBstr(task);
        info.task = text.get();
        const HRESULT hr = static_cast<IVqTitleRunTime*>(this)->GetInfo(&info);
        // GetInfo may have put another string into the record, which is then freed here. The
        // original belongs to `text`; freeing it here as well would free it twice.
        if (info.task != text.get()) SysFreeString(info.task);
        {
            std::lock_guard lock(m_lock);
            m_frameSize = {info.width, info.height};
            m_task = task;
            m_restartPending.exchange(1);
        }
        return hr;
    } catch (const _com_error& error) {
        return ReportComError(error, false);
    }
}

// LaunchRenderer calls this with m_lock already held, which works only because that lock is
// re-entrant.
HRESULT CVqTMExternalTitleBase::GetTask(std::wstring& task) {
    std::lock_guard lock(m_lock);
    task = m_task;
    return S_OK;
}

}  // namespace element
