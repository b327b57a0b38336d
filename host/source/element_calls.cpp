/*
 * Words a failed HRESULT for the user and sorts failures of the connection from the rest.
 */
#include "host/source/element_calls.h"

#include <cstdio>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/kernel/utf8.h"

namespace host {

std::string Describe(HRESULT hr, const char* what) {
    com::ComPtr<IErrorInfo> record;
    std::string text;
    // Fetching the record also clears it for this thread, so a second Describe for the same
    // failure would find no description.
    if (GetErrorInfo(0, record.Put()) == S_OK && record) {
        BSTR description = nullptr;
        if (SUCCEEDED(record->GetDescription(&description)) && description != nullptr) {
            text = platform::ToUtf8(com::BstrView(description));
            SysFreeString(description);
        }
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::string line(what);
    line.append(" failed (").append(code).append(")");
    // Without a description the line ends at the code, as in "Ask failed (0x80070057)".
    if (!text.empty()) line.append(": ").append(text);
    return line;
}

bool Passing(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == RPC_E_TIMEOUT || hr == CO_E_SERVER_EXEC_FAILURE ||
           hr == CO_E_SERVER_STOPPING;
}

}  // namespace host
