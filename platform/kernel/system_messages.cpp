/*
 * Finds the English text for an error code in a fixed table. A plain error number is first turned
 * into its HRESULT, so that from 2 up one row serves both forms of the same error, and then the
 * rows are searched from the top for an equal code. The language decides only whether there is an
 * answer at all, since the table holds one language. The table is constant and no other state is
 * kept, so threads can look up messages at the same time without a lock.
 */
#include "platform/kernel/system_messages.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/com/hresult.h"
#include "platform/kernel/error_codes.h"

namespace platform {

namespace {

// One row of the table. The code is unsigned to match the lookup's parameter, so a failure
// HRESULT, which is negative as a signed value, is stored by its bit pattern.
struct SystemMessage {
    DWORD code;
    // Points at a string literal, which lives as long as the program, so a row owns nothing.
    const wchar_t* text;
};

// Gives the row key for a system error number: ERROR_FILE_NOT_FOUND is 2 and becomes 0x80070002.
// It must stay constexpr because kMessages is built from it at compile time.
constexpr HRESULT Win32(DWORD error) {
    return HRESULT_FROM_WIN32(error);
}

// Rows must be keyed by the code as it is after the lookup's conversion: a row keyed by a plain
// number from 2 to 0xFFFF would never be found. That is why system errors go through Win32(),
// while 0 and 1 stand as S_OK and S_FALSE. The casts are needed because braces refuse to narrow a
// negative constant to an unsigned field. If two rows share a code, the upper one wins.
constexpr SystemMessage kMessages[] = {
    {S_OK, L"The operation completed successfully."},
    {S_FALSE, L"Incorrect function."},
    {static_cast<DWORD>(E_PENDING), L"The data necessary to complete this operation is not yet available."},
    {static_cast<DWORD>(E_UNEXPECTED), L"Catastrophic failure"},
    {static_cast<DWORD>(E_NOTIMPL), L"Not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported"},
    {static_cast<DWORD>(E_POINTER), L"Invalid pointer"},
    {static_cast<DWORD>(E_ABORT), L"Operation aborted"},
    {static_cast<DWORD>(E_FAIL), L"Unspecified error"},
    {static_cast<DWORD>(RPC_E_CHANGED_MODE), L"Cannot change thread mode after it is set."},
    {static_cast<DWORD>(RPC_E_DISCONNECTED), L"The object invoked has disconnected from its clients."},
    {static_cast<DWORD>(RPC_E_TIMEOUT), L"This operation returned because the timeout period expired."},
    {static_cast<DWORD>(DISP_E_TYPEMISMATCH), L"Type mismatch."},
    {static_cast<DWORD>(DISP_E_BADVARTYPE), L"Bad variable type."},
    {static_cast<DWORD>(DISP_E_EXCEPTION), L"Exception occurred."},
    {static_cast<DWORD>(DISP_E_OVERFLOW), L"Out of present range."},
    {static_cast<DWORD>(DISP_E_BADINDEX), L"Invalid index."},
    {static_cast<DWORD>(DISP_E_ARRAYISLOCKED), L"Memory is locked."},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION),
     L"Class does not support aggregation (or class object is remote)"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), L"ClassFactory cannot supply requested class"},
    {static_cast<DWORD>(REGDB_E_READREGDB), L"Could not read key from registry"},
    {static_cast<DWORD>(REGDB_E_WRITEREGDB), L"Could not write key to registry"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), L"Class not registered"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), L"CoInitialize has not been called."},
    {static_cast<DWORD>(CO_E_CLASSSTRING), L"Invalid class string"},
    {static_cast<DWORD>(CO_E_OBJNOTREG), L"Object is not registered"},
    {static_cast<DWORD>(CO_E_SERVER_STOPPING), L"Object server is stopping when OLE service contacts it"},
    {static_cast<DWORD>(TYPE_E_REGISTRYACCESS), L"Error accessing the OLE registry."},
    {static_cast<DWORD>(TYPE_E_ELEMENTNOTFOUND), L"Element not found."},
    {static_cast<DWORD>(TYPE_E_CANTLOADLIBRARY), L"Error loading type library/DLL."},
    {static_cast<DWORD>(Win32(ERROR_INVALID_FUNCTION)), L"Incorrect function."},
    {static_cast<DWORD>(Win32(ERROR_FILE_NOT_FOUND)), L"The system cannot find the file specified."},
    {static_cast<DWORD>(Win32(ERROR_PATH_NOT_FOUND)), L"The system cannot find the path specified."},
    {static_cast<DWORD>(Win32(ERROR_TOO_MANY_OPEN_FILES)), L"The system cannot open the file."},
    {static_cast<DWORD>(Win32(ERROR_ACCESS_DENIED)), L"Access is denied."},
    {static_cast<DWORD>(Win32(ERROR_INVALID_HANDLE)), L"The handle is invalid."},
    {static_cast<DWORD>(Win32(ERROR_NOT_ENOUGH_MEMORY)),
     L"Not enough memory resources are available to process this command."},
    {static_cast<DWORD>(Win32(ERROR_INVALID_DATA)), L"The data is invalid."},
    {static_cast<DWORD>(Win32(ERROR_OUTOFMEMORY)),
     L"Not enough memory resources are available to complete this operation."},
    {static_cast<DWORD>(Win32(ERROR_WRITE_FAULT)), L"The system cannot write to the specified device."},
    {static_cast<DWORD>(Win32(ERROR_READ_FAULT)), L"The system cannot read from the specified device."},
    {static_cast<DWORD>(Win32(ERROR_NOT_SUPPORTED)), L"The request is not supported."},
    {static_cast<DWORD>(Win32(ERROR_FILE_EXISTS)), L"The file exists."},
    {static_cast<DWORD>(Win32(ERROR_INVALID_PARAMETER)), L"The parameter is incorrect."},
    {static_cast<DWORD>(Win32(ERROR_BROKEN_PIPE)), L"The pipe has been ended."},
    {static_cast<DWORD>(Win32(ERROR_DISK_FULL)), L"There is not enough space on the disk."},
    {static_cast<DWORD>(Win32(ERROR_INSUFFICIENT_BUFFER)),
     L"The data area passed to a system call is too small."},
    {static_cast<DWORD>(Win32(ERROR_INVALID_NAME)),
     L"The filename, directory name, or volume label syntax is incorrect."},
    {static_cast<DWORD>(Win32(ERROR_BAD_PATHNAME)), L"The specified path is invalid."},
    {static_cast<DWORD>(Win32(ERROR_ALREADY_EXISTS)), L"Cannot create a file when that file already exists."},
    {static_cast<DWORD>(Win32(ERROR_BAD_EXE_FORMAT)), L"The program is not a valid application."},
    {static_cast<DWORD>(Win32(ERROR_FILENAME_EXCED_RANGE)), L"The filename or extension is too long."},
    {static_cast<DWORD>(Win32(WAIT_TIMEOUT)), L"The wait operation timed out."},
    {static_cast<DWORD>(Win32(ERROR_NO_MORE_ITEMS)), L"No more data is available."},
    {static_cast<DWORD>(Win32(ERROR_NOT_FOUND)), L"Element not found."},
    {static_cast<DWORD>(Win32(ERROR_TIMEOUT)),
     L"This operation returned because the timeout period expired."},
    {static_cast<DWORD>(Win32(ERROR_RESOURCE_DATA_NOT_FOUND)),
     L"The specified image file did not contain a resource section."},
    {static_cast<DWORD>(Win32(ERROR_RESOURCE_TYPE_NOT_FOUND)),
     L"The specified resource type cannot be found in the image file."},
    {static_cast<DWORD>(Win32(ERROR_RESOURCE_NAME_NOT_FOUND)),
     L"The specified resource name cannot be found in the image file."},
    {static_cast<DWORD>(Win32(ERROR_RESOURCE_LANG_NOT_FOUND)),
     L"The specified resource language ID cannot be found in the image file."},
};

}  // namespace

std::optional<std::wstring> FormatSystemMessage(DWORD code, LANGID language) {
    // PRIMARYLANGID drops the sublanguage, so 0x0409 and 0x0809 both reduce to 9 and pass, while
    // 0x0419 reduces to 0x19 and gets nothing. The neutral value is compared whole: 0x0400 has
    // primary language 0 but is neither neutral nor English, so it finds nothing either.
    if (language != kLanguageNeutral && PRIMARYLANGID(language) != LANG_ENGLISH) return std::nullopt;
    // A plain error number is looked up as the HRESULT it becomes, except 0 and 1 which are their own.
    if (code > 1 && code <= 0xFFFF) code = static_cast<DWORD>(HRESULT_FROM_WIN32(code));
    // The lambda copies `code` after the conversion above, so 5 is compared as 0x80070005. Numbers
    // above 0xFFFF are compared as they came.
    const auto found = std::find_if(std::begin(kMessages), std::end(kMessages),
                                    [code](const SystemMessage& message) { return message.code == code; });
    // No row gives no value rather than an empty string, which lets ErrorReporter::GetErrorMessage
    // try another language or print the number.
    if (found == std::end(kMessages)) return std::nullopt;
    return std::wstring(found->text);
}

}  // namespace platform
