/*
 * Sets COM error information from a string-table message loaded into a stack buffer.
 */
#include "plugin/diagnostics/resource_error.h"

#include "plugin/diagnostics/error_codes.h"
#include "plugin/diagnostics/error_information.h"
#include "plugin/resources/program_strings.h"

namespace diagnostics {

HRESULT ReportResourceError(const CLSID& classId, UINT id, HRESULT failure) {
    wchar_t text[1024];
    const int length = plugin::ProgramStrings().LoadStringW(id, text, 1024);
    // Id 1511 (0x5E7) with S_OK gives 0x800405E7; with E_POINTER the code stays E_POINTER.
    const HRESULT code = FAILED(failure) ? failure : MessageCode(id);
    return SetErrorInformation(classId, std::wstring_view(text, static_cast<std::size_t>(length)), GUID_NULL,
                               code);
}

}  // namespace diagnostics
