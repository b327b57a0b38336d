#pragma once

// _com_error: the exception that carries a failed HRESULT, and optionally the error record that
// described it, through C++ code.

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"

class _com_error {
public:
    // Takes over one reference to `record` unless `addRef` is set, in which case it takes its own.
    explicit _com_error(HRESULT hr, IErrorInfo* record = nullptr, bool addRef = false);

    HRESULT Error() const { return m_hr; }
    // A new reference to the record (the caller releases it), or null.
    IErrorInfo* ErrorInfo() const;

    // The record's fields; empty texts, GUID_NULL and 0 when there is no record.
    std::wstring Description() const;
    std::wstring Source() const;
    std::wstring HelpFile() const;
    DWORD HelpContext() const;
    ::GUID GUID() const;

    // The system's text for the code: "Unknown error 0x%08X" when the system has none.
    std::wstring ErrorMessage() const;

private:
    HRESULT m_hr;
    com::ComPtr<IErrorInfo> m_record;
};
