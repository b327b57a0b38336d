/*
 * Builds the exception from a code and an optional error record, and reads the record's fields
 * back on demand. The text accessors share ReadText, which calls the getter it is given and copies
 * the BSTR into a string; a missing record or a failing getter yields an empty one.
 */
#include "platform/com/com_error.h"

#include "platform/kernel/system_messages.h"
#include "platform/kernel/wide_format.h"

namespace {

template <typename Getter>
std::wstring ReadText(IErrorInfo* record, Getter getter) {
    if (record == nullptr) return {};
    BSTR text = nullptr;
    if (FAILED((record->*getter)(&text))) return {};
    // Owns the BSTR from here on, so it is freed even if building the string throws.
    com::UniqueBstr owned(text);
    return std::wstring(com::BstrView(text));
}

}  // namespace

_com_error::_com_error(HRESULT hr, IErrorInfo* record, bool addRef)
    : m_hr(hr),
      m_record(addRef ? com::ComPtr<IErrorInfo>(record) : com::ComPtr<IErrorInfo>::Attach(record)) {}

IErrorInfo* _com_error::ErrorInfo() const {
    IErrorInfo* record = nullptr;
    m_record.CopyTo(&record);
    return record;
}

std::wstring _com_error::Description() const {
    return ReadText(m_record.Get(), &IErrorInfo::GetDescription);
}

std::wstring _com_error::Source() const {
    return ReadText(m_record.Get(), &IErrorInfo::GetSource);
}

std::wstring _com_error::HelpFile() const {
    return ReadText(m_record.Get(), &IErrorInfo::GetHelpFile);
}

DWORD _com_error::HelpContext() const {
    DWORD context = 0;
    if (m_record) m_record->GetHelpContext(&context);
    return context;
}

::GUID _com_error::GUID() const {
    ::GUID guid{};
    if (m_record) m_record->GetGUID(&guid);
    return guid;
}

std::wstring _com_error::ErrorMessage() const {
    if (auto text = platform::FormatSystemMessage(static_cast<DWORD>(m_hr), kLanguageNeutral)) return *text;
    // The code is printed as unsigned, so -1 comes out as 0xFFFFFFFF.
    return platform::FormatWide(L"Unknown error 0x%08X", static_cast<unsigned>(m_hr));
}
