/*
 * Binds an element to its host and undoes that at the last release. Init applies the language and
 * grid, has the property list built if it is empty, then keeps the callback twice: as a direct
 * pointer and as a Global Interface Table entry whose cookie other threads can use. FinalRelease
 * ends the run time first, then drops the properties, the table entry and the marshaler. Report
 * lines pass through here to the listeners as UTF-8.
 */
#include "plugin/element/external_title_base.h"

#include <utility>

#include "platform/com/free_threaded_marshaler.h"
#include "platform/kernel/utf8.h"
#include "plugin/diagnostics/guarded_call.h"
#include "plugin/element/method_texts.h"

namespace element {

CVqTMExternalTitleBase::CVqTMExternalTitleBase(const CLSID& classId) : ErrorReporter(classId) {
    // A failure here does not stop construction; CreateGITEntry returns the kept result when Init
    // needs the table.
    m_gitResult = GetStdGlobalInterfaceTable(m_git.Put());
}

CVqTMExternalTitleBase::~CVqTMExternalTitleBase() = default;

HRESULT CVqTMExternalTitleBase::FinalConstruct() {
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), m_pUnkMarshaler.Put());
}

HRESULT CVqTMExternalTitleBase::AdviseLines(Listener listener, DWORD* cookie) {
    return m_reportListeners.Advise(std::move(listener), cookie);
}

HRESULT CVqTMExternalTitleBase::UnadviseLines(DWORD cookie) {
    return m_reportListeners.Unadvise(cookie);
}

void CVqTMExternalTitleBase::TellLine(std::wstring_view line) {
    TellReport(ReportKind::kLine, platform::ToUtf8(line));
}

void CVqTMExternalTitleBase::TellReport(ReportKind kind, const std::string& text) {
    if (!m_reportListeners.Empty()) m_reportListeners.Tell(kind, text);
}

void* CVqTMExternalTitleBase::QueryExtraInterface(REFIID iid) {
    if (iid != IID_IMarshal || !m_pUnkMarshaler) return nullptr;
    void* marshal = nullptr;
    if (FAILED(m_pUnkMarshaler->QueryInterface(iid, &marshal))) return nullptr;
    // The caller takes its own reference on the element; the marshaler's IMarshal counts the element's.
    static_cast<IUnknown*>(marshal)->Release();
    return marshal;
}

void CVqTMExternalTitleBase::FinalRelease() {
    // The run time ends before the cookie is revoked, because the work thread announces pictures
    // through that table entry.
    TitleFinalRelease();
    // The exchange leaves 0 behind, so the entry is revoked once and later lookups find none.
    if (const DWORD cookie = m_callBackCookie.exchange(0); cookie != 0 && m_git) {
        m_git->RevokeInterfaceFromGlobal(cookie);
    }
    m_pUnkMarshaler.Reset();
}

IUnknown* CVqTMExternalTitleBase::GetControllingUnknown() {
    // With several interface bases a direct cast to IUnknown would be ambiguous; this path gives
    // the same pointer each time.
    return static_cast<IVqExternalTitle*>(this);
}

HRESULT CVqTMExternalTitleBase::TitleFinalConstruct() {
    return S_OK;
}

void CVqTMExternalTitleBase::TitleFinalRelease() {
    // A host may let the element go without Uninit: nothing it started may outlive it.
    {
        std::lock_guard runTime(m_runTimeLock);
        EndRunTime();
    }
    // The list is swapped into a local that outlives the inner block, so the properties are
    // destroyed after m_stateLock is released.
    std::vector<std::unique_ptr<TitleProperty>> properties;
    {
        std::lock_guard lock(m_stateLock);
        properties.swap(m_properties);
    }
}

HRESULT CVqTMExternalTitleBase::Reserved() {
    return E_NOTIMPL;
}

HRESULT CVqTMExternalTitleBase::Init(SIZE grid, IUnknown* pICallBack, BOOL flag, WORD language) {
    std::lock_guard binding(m_bindLock);
    // Set ahead of TitleFinalConstruct, which builds its texts in this language; it stays set even
    // if a later step fails.
    m_language = language;
    m_hostFlag = flag != FALSE;

    HRESULT hr = diagnostics::GuardedCall(*this, "put_Grid(grid)", method_text::kInit, [&] {
        return static_cast<IVqExternalTitle*>(this)->put_Grid(grid);
    });
    if (FAILED(hr)) return hr;

    bool empty;
    {
        // Held for the check only: TitleFinalConstruct appends through AddProperty, which takes
        // this non-recursive mutex again.
        std::lock_guard lock(m_stateLock);
        empty = m_properties.empty();
    }
    if (empty) {
        hr = diagnostics::GuardedCall(*this, "TitleFinalConstruct()", method_text::kInit,
                                      [&] { return TitleFinalConstruct(); });
        if (FAILED(hr)) return hr;
    }

    com::ComPtr<IVqTitleCallBack> callBack;
    if (pICallBack == nullptr ||
        FAILED(pICallBack->QueryInterface(IID_IVqTitleCallBack, callBack.PutVoid())) || !callBack) {
        return E_NOINTERFACE;
    }

    // Registered before the pointer is stored, so a failure leaves m_pCallBack as it was.
    hr = diagnostics::GuardedCall(*this, "CreateGITEntry(pICallBack, m_callBackCookie)", method_text::kInit,
                                  [&] { return CreateGITEntry(pICallBack, m_callBackCookie); });
    if (FAILED(hr)) return hr;

    {
        std::lock_guard lock(m_stateLock);
        std::swap(m_pCallBack, callBack);
    }
    // The earlier callback, if any, is released here, outside the lock: its Release is the host's code.
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::CreateGITEntry(IUnknown* pICallBack, std::atomic<DWORD>& cookie) {
    // The cookie is the only handle for revoking an entry, so a second registration is refused
    // rather than overwriting it.
    if (cookie.load() != 0) return E_INVALIDARG;
    // Without the table the element could never reach the callback from its own thread.
    if (!m_git) return FAILED(m_gitResult) ? m_gitResult : E_UNEXPECTED;
    // The entry is registered as IUnknown, so the pointer must be the object's IUnknown; lookups
    // then ask for IVqTitleCallBack.
    com::ComPtr<IUnknown> identity;
    if (const HRESULT hr = pICallBack->QueryInterface(IID_IUnknown, identity.PutVoid()); FAILED(hr))
        return hr;
    DWORD registered = 0;
    const HRESULT hr = m_git->RegisterInterfaceInGlobal(identity.Get(), IID_IUnknown, &registered);
    cookie = SUCCEEDED(hr) ? registered : 0;
    return hr;
}

com::ComPtr<IVqTitleCallBack> CVqTMExternalTitleBase::CallBack() const {
    std::lock_guard lock(m_stateLock);
    return m_pCallBack;
}

com::ComPtr<IVqTitleCallBack> CVqTMExternalTitleBase::CallBackFromGlobalTable() const {
    com::ComPtr<IVqTitleCallBack> callBack;
    const DWORD cookie = m_callBackCookie.load();
    // The table hands out a pointer valid in the calling thread's apartment; with no cookie or no
    // table the result stays null.
    if (cookie != 0 && m_git) m_git->GetInterfaceFromGlobal(cookie, IID_IVqTitleCallBack, callBack.PutVoid());
    return callBack;
}

HRESULT CVqTMExternalTitleBase::InterfaceSupportsErrorInfo(REFIID iid) {
    const bool hostInterface = iid == IID_IVqExternalTitle || iid == IID_IVqTitleRunTime ||
                               iid == IID_IVqTitleVideoSource || iid == IID_IVqTitleAudioSource;
    // S_FALSE is also a success code, so a caller must compare with S_OK instead of using
    // SUCCEEDED.
    return hostInterface ? S_OK : S_FALSE;
}

}  // namespace element
