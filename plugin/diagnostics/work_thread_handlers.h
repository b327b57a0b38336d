#pragma once

// The last-chance handlers of an element's work thread: whatever escapes the thread's work is reported
// to the debugger output (nobody reads a work thread's error information), and the thread then ends as
// after a normal return.

#include <functional>
#include <string>

#include "plugin/diagnostics/error_reporter.h"

namespace diagnostics {

struct WorkThreadTexts {
    // Read only when a report needs them, so they show the element as it is at the failure.
    std::function<std::wstring()> storedName;  // the name field as stored, no default filled in
    std::function<std::wstring()> task;        // the page the element shows
};

// Runs `work` inside the three clauses:
//   _com_error with a failure code -> ReportComErrorFrom(e, "CVqTMExternalTitleBase::WorkThread _com_error");
//   SE_Exception -> header of the stored name + "SEH exception in FifoThread SENumber:%#x", reported
//     with the exception code through ReportErrorFrom(..., "CVqTMExternalTitleBase::WorkThread
//     SE_Exception");
//   anything else -> header of the task + "Unknown exception in WorkThread", reported with E_UNEXPECTED
//     through ReportErrorFrom(..., "CVqTMExternalTitleBase::WorkThread").
// Never throws. Hardware faults reach the second clause only on a thread holding a
// ScopedSeExceptionTranslator.
void RunWithLastChanceHandlers(ErrorReporter& reporter, const WorkThreadTexts& texts,
                               const std::function<void()>& work) noexcept;

}  // namespace diagnostics
