/*
 * Turns a failure, given as a message identifier, an HRESULT, the last system error or a
 * _com_error, into text, a log line and the thread's COM error information. The simpler forms feed
 * the general one: ReportLastError calls ReportHResult, which finds the text and calls
 * ReportError. ReportErrorFrom only logs. The returned code is meant to be passed on by the
 * caller. The cached header is shared between threads and guarded by m_headerMutex.
 */
#include "plugin/diagnostics/error_reporter.h"

#include <cstdarg>

#include "platform/kernel/current_thread.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/system_messages.h"
#include "platform/kernel/thread_locale.h"
#include "platform/kernel/wide_format.h"
#include "plugin/diagnostics/error_codes.h"
#include "plugin/diagnostics/error_information.h"
#include "plugin/resources/message_ids.h"
#include "plugin/resources/program_strings.h"

namespace diagnostics {

LANGID ErrorReporter::GetLanguage() const {
    const LANGID language = m_language.load();
    return language != 0 ? language : LANGIDFROMLCID(GetThreadLocale());
}

std::wstring ErrorReporter::FormatMessageId(UINT id, UINT language, ...) const {
    const std::wstring format = plugin::ProgramStrings().Load(id, static_cast<LANGID>(language));
    va_list args;
    va_start(args, language);
    std::wstring text = platform::FormatWideV(format.c_str(), args);
    va_end(args);
    return text;
}

std::wstring ErrorReporter::LoadMessage(UINT id, bool withHeader) {
    std::wstring text = plugin::ProgramStrings().Load(id, GetLanguage());
    return withHeader ? GetElementHeader() + text : text;
}

std::wstring ErrorReporter::GetElementHeader() {
    {
        std::lock_guard lock(m_headerMutex);
        if (!m_errorHeader.empty()) return m_errorHeader;
    }
    // Built without the lock, so GetName does not run while this function holds the mutex. Two
    // threads may both build the header; the first one stored is what both return.
    const std::wstring name = CurrentName();
    const std::wstring header = FormatMessageId(plugin::msg::kElementHeader, GetLanguage(), name.c_str());
    std::lock_guard lock(m_headerMutex);
    if (m_errorHeader.empty()) m_errorHeader = header;
    return m_errorHeader;
}

// A value of 0 or more is a string-table identifier, a negative one an HRESULT.
std::wstring ErrorReporter::GetErrorMessage(LONG value) {
    if (value >= 0) return LoadMessage(static_cast<UINT>(value), false);
    const auto code = static_cast<DWORD>(value);
    auto text = platform::FormatSystemMessage(code, GetLanguage());
    // With Russian, 0x0419, the first lookup finds nothing and this one gives the English text. A
    // code with no row, such as 0x80042000, ends up as "Error code:0x80042000".
    if (!text) text = platform::FormatSystemMessage(code, kLanguageNeutral);
    if (!text || text->empty()) return platform::FormatWide(L"Error code:0x%08x", code);
    return *text;
}

std::wstring ErrorReporter::GetComErrorMessage(const _com_error& error) {
    std::wstring description = error.Description();
    return description.empty() ? GetErrorMessage(error.Error()) : description;
}

void ErrorReporter::LogMessage(std::wstring_view text, HRESULT hr) {
    // Text with a success code, E_PENDING or kUnloggedFailure is not logged; empty text is passed
    // on whatever the code.
    const bool warning = !text.empty() && (SUCCEEDED(hr) || hr == E_PENDING || hr == kUnloggedFailure);
    if (!warning) WriteErrorLine(text);
}

HRESULT ErrorReporter::ReportError(std::wstring_view message, HRESULT hr, bool withHeader) {
    std::wstring description(message);
    if (withHeader) {
        const std::wstring header = GetElementHeader();
        // A message that already begins with the header does not get a second one. The log gets
        // the message as passed.
        if (!message.starts_with(header)) description = header + description;
    }
    LogMessage(message, hr);
    return SetErrorInformation(m_classId, description, GUID_NULL, hr);
}

HRESULT ErrorReporter::ReportErrorId(UINT id, HRESULT hr, bool withHeader) {
    // The identifier makes a general failure specific: 100 gives 0x80040064. This comes first, so
    // the log filter and the error information both use the new code.
    if (hr == E_FAIL) hr = MessageCode(id);
    const std::wstring description = LoadMessage(id, withHeader);
    LogMessage(LoadMessage(id, false), hr);
    return SetErrorInformation(m_classId, description, GUID_NULL, hr);
}

HRESULT ErrorReporter::ReportHResult(HRESULT hr, bool withHeader) {
    if (SUCCEEDED(hr)) return hr;
    return ReportError(GetErrorMessage(hr), hr, withHeader);
}

HRESULT ErrorReporter::ReportLastError(bool withHeader) {
    // With no error recorded the number is 0, which stays 0 as an HRESULT, so ReportHResult
    // returns success and reports nothing.
    return ReportHResult(HRESULT_FROM_WIN32(GetLastError()), withHeader);
}

HRESULT ErrorReporter::ReportComError(const _com_error& error, bool withHeader) {
    if (SUCCEEDED(error.Error())) return error.Error();
    return ReportError(GetComErrorMessage(error), error.Error(), withHeader);
}

HRESULT ErrorReporter::ReportComErrorFrom(const _com_error& error, std::wstring_view location) {
    const std::wstring where = L"_com_error:" + (location.empty() ? CurrentName() : std::wstring(location));
    LogMessage(where + L" - " + GetComErrorMessage(error), error.Error());
    const std::wstring description = error.Description();
    // Without a description the failure is only logged, and the thread's error information is left
    // as it was.
    if (description.empty()) return error.Error();
    return SetErrorInformation(m_classId, description, error.GUID(), error.Error(), error.HelpContext(),
                               error.HelpFile());
}

HRESULT ErrorReporter::ReportErrorFrom(std::wstring_view message, HRESULT code, std::wstring_view location) {
    const std::wstring where = L"ERROR:" + (location.empty() ? CurrentName() : std::wstring(location));
    const std::wstring text = message.empty() ? GetErrorMessage(code) : std::wstring(message);
    // Bypasses the filter in LogMessage, so even E_PENDING is written.
    WriteErrorLine(where + L" - " + text);
    return code;
}

namespace {

// `text` cut to `bound` characters, the cut marked.
std::wstring Bounded(std::wstring_view text, std::size_t bound) {
    if (text.size() <= bound) return std::wstring(text);
    // One character is given up for the mark, so the result is exactly `bound` long: 12 characters
    // with a bound of 10 become 9 and the mark. `bound` must be at least 1.
    return std::wstring(text.substr(0, bound - 1)) + L"\u2026";
}

}  // namespace

void ErrorReporter::WriteErrorLine(std::wstring_view text) {
    try {
        // The name has its own bound, so a long one takes only a limited share of the line.
        const std::wstring name = Bounded(CurrentName(), kLineNameBound);
        std::wstring line =
            Bounded(platform::FormatWide(L"[tid:%d]:%ws:%ws %ws", static_cast<int>(GetCurrentThreadId()),
                                         name.c_str(), L"TitleError", std::wstring(text).c_str()),
                    kLineBound);
        // Added after the cut, so it is not lost with a long text; TellLine gets the line without
        // it.
        line += L'\n';
        OutputDebugStringW(line.c_str());
        line.pop_back();
        TellLine(line);
    } catch (...) {
        // A log line is never worth failing the report it belongs to.
    }
}

std::wstring ErrorReporter::CurrentName() {
    std::wstring name;
    GetName(name);
    return name;
}

}  // namespace diagnostics
