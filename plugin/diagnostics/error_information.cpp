/*
 * Fills a COM error record and hands it to the calling thread; failures on the way are passed
 * over, so the caller's failure code is not replaced by one from the reporting itself.
 */
#include "plugin/diagnostics/error_information.h"

#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/prog_id.h"
#include "platform/com/task_memory.h"

namespace diagnostics {

HRESULT SetErrorInformation(const CLSID& classId, std::wstring_view description, const IID& iid, HRESULT code,
                            DWORD helpContext, std::wstring_view helpFile) {
    const HRESULT result = code != S_OK ? code : DISP_E_EXCEPTION;
    com::ComPtr<ICreateErrorInfo> record;
    if (FAILED(CreateErrorInfo(record.Put()))) return result;
    record->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(classId, &progId))) {
        record->SetSource(progId);
        // The string from ProgIDFromCLSID belongs to the caller.
        CoTaskMemFree(progId);
    }
    if (helpContext != 0 && !helpFile.empty()) {
        record->SetHelpContext(helpContext);
        record->SetHelpFile(std::wstring(helpFile).c_str());
    }
    // A view need not end in a null character, so a terminated copy is passed.
    record->SetDescription(std::wstring(description).c_str());
    com::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(record.As(info))) SetErrorInfo(0, info.Get());
    return result;
}

}  // namespace diagnostics
