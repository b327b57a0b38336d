/*
 * Runs the body of an element's work thread and turns whatever escapes it into one report. A
 * hardware fault is first rethrown as an SE_Exception by the translator the thread installed, and
 * so reaches its own clause. The reports that carry a header read the element's name or task
 * through callbacks, at the moment of the failure.
 */
#include "plugin/diagnostics/work_thread_handlers.h"

#include "platform/kernel/wide_format.h"
#include "plugin/diagnostics/se_exception.h"
#include "plugin/resources/message_ids.h"

namespace diagnostics {

namespace {

[[noreturn]] void ThrowSeException(DWORD code) {
    throw SE_Exception(code);
}

// The header is made afresh here and never touches the element's cached one.
std::wstring FreshHeader(ErrorReporter& reporter, const std::function<std::wstring()>& name) {
    // Calling an empty std::function throws bad_function_call, so a callback that was not supplied
    // gives an empty name instead.
    const std::wstring text = name ? name() : std::wstring();
    return reporter.FormatMessageId(plugin::msg::kElementHeader, reporter.GetLanguage(), text.c_str());
}

}  // namespace

ScopedSeExceptionTranslator::ScopedSeExceptionTranslator() : m_translator(&ThrowSeException) {}

void RunWithLastChanceHandlers(ErrorReporter& reporter, const WorkThreadTexts& texts,
                               const std::function<void()>& work) noexcept {
    // Each clause guards its own report: a failure while reporting must not leave the thread either.
    try {
        work();
    } catch (const _com_error& error) {
        try {
            // A _com_error with a success code ends the work without any report.
            if (FAILED(error.Error())) {
                reporter.ReportComErrorFrom(error, L"CVqTMExternalTitleBase::WorkThread _com_error");
            }
        } catch (...) {
        }
    } catch (const SE_Exception& fault) {
        try {
            const std::wstring text =
                FreshHeader(reporter, texts.storedName) +
                platform::FormatWide(L"SEH exception in FifoThread SENumber:%#x", fault.getSeNumber());
            // The cast keeps the bits: an access violation, 0xC0000005, becomes a negative HRESULT
            // and so counts as a failure, and the text shows it as 0xc0000005.
            reporter.ReportErrorFrom(text, static_cast<HRESULT>(fault.getSeNumber()),
                                     L"CVqTMExternalTitleBase::WorkThread SE_Exception");
        } catch (...) {
        }
    } catch (...) {
        try {
            const std::wstring text = FreshHeader(reporter, texts.task) + L"Unknown exception in WorkThread";
            reporter.ReportErrorFrom(text, E_UNEXPECTED, L"CVqTMExternalTitleBase::WorkThread");
        } catch (...) {
        }
    }
}

}  // namespace diagnostics
