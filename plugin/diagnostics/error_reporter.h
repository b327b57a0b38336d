#pragma once

// The error-reporting base of every element object: reports failures to the host as HRESULTs with COM
// error information, and to the debugger output as one line per error, under the element's own name
// and in its language.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/com/com_error.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace diagnostics {

class ErrorReporter {
public:
    // `classId` is the element's class, whose registered ProgID becomes the source of error records.
    explicit ErrorReporter(const CLSID& classId) : m_classId(classId) {}
    virtual ~ErrorReporter() = default;
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    // The element's current name, default included.
    virtual HRESULT GetName(std::wstring& name) = 0;

    // m_language when set, else the language of the calling thread's locale.
    LANGID GetLanguage() const;
    // The text of `id` in `language` (the neutral text when that language has none; empty when there is
    // no text), formatted with the wide-printf arguments that follow. (The language travels as UINT:
    // the last parameter before "..." must not be a type that promotes.)
    std::wstring FormatMessageId(UINT id, UINT language, ...) const;
    // The unformatted text of `id` in GetLanguage(), behind the element header when `withHeader` is set.
    std::wstring LoadMessage(UINT id, bool withHeader);
    // Message 1511 with the element's name, made at the first call and kept for the element's life.
    std::wstring GetElementHeader();
    // The text of a string-table id (value >= 0) or of an HRESULT (value < 0).
    std::wstring GetErrorMessage(LONG value);
    // The description the error carries, else the text of its code.
    std::wstring GetComErrorMessage(const _com_error& error);
    // Writes one debugger line unless the message is a warning: a non-empty text with a success code,
    // E_PENDING or kUnloggedFailure.
    void LogMessage(std::wstring_view text, HRESULT hr);

    HRESULT ReportError(std::wstring_view message, HRESULT hr, bool withHeader);
    // E_FAIL becomes the message's own code (0x80040000 + id).
    HRESULT ReportErrorId(UINT id, HRESULT hr, bool withHeader);
    // Success codes come back unchanged and report nothing.
    HRESULT ReportHResult(HRESULT hr, bool withHeader);
    HRESULT ReportLastError(bool withHeader);
    HRESULT ReportComError(const _com_error& error, bool withHeader);
    // For the work thread, where nobody reads the error information: see work_thread_handlers.h.
    HRESULT ReportComErrorFrom(const _com_error& error, std::wstring_view location);
    HRESULT ReportErrorFrom(std::wstring_view message, HRESULT code, std::wstring_view location);

    const CLSID& ClassId() const { return m_classId; }

    // The longest name a line carries, and the longest line, in characters: a name or a text of any
    // length costs one bounded line.
    static constexpr std::size_t kLineNameBound = 256;
    static constexpr std::size_t kLineBound = 4096;

protected:
    // Every line written, without its line end, after it went to the debugger output.
    virtual void TellLine(std::wstring_view /*line*/) {}

    // Set by the element's initialisation; 0 until then. Read by the element's work thread too.
    std::atomic<LANGID> m_language{0};

private:
    // "[tid:%d]:%ws:%ws %ws\n" through the debugger output; nothing escapes from here.
    void WriteErrorLine(std::wstring_view text);
    std::wstring CurrentName();

    const CLSID m_classId;
    // Filled once; the mutex only covers the check-and-store, never the formatting (which calls back
    // into the element), so two first reports at once both format and the first to store wins.
    std::mutex m_headerMutex;
    std::wstring m_errorHeader;
};

}  // namespace diagnostics
