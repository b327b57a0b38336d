/*
 * Implements the error record and the per-thread slot that carries it from a failing call to its
 * caller. A record is filled through ICreateErrorInfo, placed in the slot through its IErrorInfo
 * side by SetErrorInfo, and taken out by GetErrorInfo on the same thread. The slot is private to
 * its thread, but a record may be referenced from several, so a mutex guards its fields.
 */
#include "platform/com/error_info.h"

#include <mutex>
#include <string>

#include "platform/com/com_object.h"

namespace {

// Texts are kept as optional BSTR-able strings: a text never set reads back as a null BSTR.
class ErrorRecord final : public com::ComObject<ErrorRecord, IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT GetGUID(GUID* guid) override {
        if (guid == nullptr) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Copy(m_source, source); }
    HRESULT GetDescription(BSTR* description) override { return Copy(m_description, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Copy(m_helpFile, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (helpContext == nullptr) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        *helpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        std::lock_guard lock(m_mutex);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR source) override { return Store(m_source, source); }
    HRESULT SetDescription(LPCOLESTR description) override { return Store(m_description, description); }
    HRESULT SetHelpFile(LPCOLESTR helpFile) override { return Store(m_helpFile, helpFile); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        std::lock_guard lock(m_mutex);
        m_helpContext = helpContext;
        return S_OK;
    }

private:
    // `set` tells an empty text from one never stored: after storing L"" the getter returns an
    // allocated BSTR of length 0, after storing null it returns a null BSTR.
    struct Text {
        bool set = false;
        std::wstring value;
    };

    HRESULT Copy(const Text& text, BSTR* out) {
        if (out == nullptr) return E_INVALIDARG;
        // Held through the allocation and copy, so a setter on another thread cannot replace the
        // string while it is being read.
        std::lock_guard lock(m_mutex);
        *out = nullptr;
        if (!text.set) return S_OK;
        *out = SysAllocStringLen(text.value.data(), static_cast<UINT>(text.value.size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Store(Text& text, LPCOLESTR value) {
        std::lock_guard lock(m_mutex);
        text.set = value != nullptr;
        text.value = value != nullptr ? value : L"";
        return S_OK;
    }

    std::mutex m_mutex;
    GUID m_guid{};
    Text m_source;
    Text m_description;
    Text m_helpFile;
    DWORD m_helpContext = 0;
};

// Needs no lock, being one slot per thread; a record still here when the thread ends is released
// by the ComPtr's destructor.
thread_local com::ComPtr<IErrorInfo> t_record;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** record) {
    if (record == nullptr) return E_INVALIDARG;
    *record = nullptr;
    auto created = com::MakeComObject<ErrorRecord>();
    if (!created) return E_OUTOFMEMORY;
    *record = created.Detach();
    return S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* record) {
    if (reserved != 0) return E_INVALIDARG;
    // The slot takes its own reference and releases the record it held before; the caller keeps
    // its reference and must still release it.
    t_record = com::ComPtr<IErrorInfo>(record);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** record) {
    // Detach moves the slot's reference to the caller without touching the count, so a second call
    // in a row finds nothing and returns S_FALSE.
    if (record == nullptr || reserved != 0) return E_INVALIDARG;
    *record = t_record.Detach();
    return *record != nullptr ? S_OK : S_FALSE;
}
