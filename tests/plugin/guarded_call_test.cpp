/*
 * Checks two helpers that carry failures between HRESULTs and exceptions. GuardedCall runs a
 * callable, passes a success through, and turns a failing result or an exception into a report on
 * the element and a returned code. HResultGuard goes the other way and throws a _com_error when it
 * is given a failing code, taking the thread's error record along. One test joins the two: a guard
 * throws inside a guarded call, and the first report's text ends up within the second.
 */
#include "plugin/diagnostics/guarded_call.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/kernel/debug_output.h"
#include "platform/kernel/thread_locale.h"
#include "plugin/diagnostics/hresult_guard.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/test_element.h"

namespace {

using testing_support::TakeErrorInfo;

// Handed to GuardedCall as narrow text and expected back in the wide message, so this and
// kMethodWide must stay the same character for character.
constexpr const char* kMethod =
    "CVqTMExternalTitleBase<class CVqTMExtRTPlugIn,&struct _GUID const CLSID_VqTMExtRTPlugIn,&struct _GUID "
    "const "
    "LIBID_QuenvarLib,101>::Init";
const std::wstring kMethodWide =
    L"CVqTMExternalTitleBase<class CVqTMExtRTPlugIn,&struct _GUID const CLSID_VqTMExtRTPlugIn,&struct _GUID "
    L"const "
    L"LIBID_QuenvarLib,101>::Init";
const std::wstring kHeader = L"[Error in element 'Clock']\r\n";

class GuardedCallTest : public testing::Test {
protected:
    // The expected messages contain system texts such as "The parameter is incorrect.", which
    // depend on the thread's language.
    void SetUp() override { SetThreadLocale(0x0409); }

    testing_support::ScopedRegistry m_registry;
    platform::DebugOutputCapture m_output;
    testing_support::TestElement m_element;
};

TEST_F(GuardedCallTest, ThreeOutcomesOfTheInnerCall) {
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
        std::wstring text;
    };
    // A returned failure shows its code and text, a _com_error only its text. Any other exception
    // has no code to pass on, so it becomes E_FAIL, and its own text "boom" does not appear.
    const Case cases[] = {
        {"failure returned", [] { return E_INVALIDARG; }, E_INVALIDARG,
         L"Error:0x80070057 (The parameter is incorrect.) with call (put_Grid(grid)) from " + kMethodWide},
        {"_com_error thrown", []() -> HRESULT { throw _com_error(E_NOINTERFACE); }, E_NOINTERFACE,
         L"_com_error exception (No such interface supported) with call (put_Grid(grid)) from " +
             kMethodWide},
        {"anything else thrown", []() -> HRESULT { throw std::runtime_error("boom"); }, E_FAIL,
         L"Unknown exception with call (put_Grid(grid)) from " + kMethodWide},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diagnostics::GuardedCall(m_element, "put_Grid(grid)", kMethod, c.call), c.expected)
            << c.what;
        EXPECT_EQ(TakeErrorInfo().description, kHeader + c.text) << c.what;
        // Must stop the test when there is no line, because back() on an empty list is undefined.
        ASSERT_FALSE(m_output.Lines().empty());
        // Searched for rather than compared whole, since the line starts with a thread id. The
        // newline at the end makes sure that nothing follows the text.
        EXPECT_NE(m_output.Lines().back().find(L":TitleError " + c.text + L"\n"), std::wstring::npos)
            << c.what;
    }
}

TEST_F(GuardedCallTest, SuccessPassesThroughSilently) {
    // S_FALSE must come back as S_FALSE and not be flattened to S_OK, as callers can tell the two
    // apart.
    EXPECT_EQ(diagnostics::GuardedCall(m_element, "GetSize(&val)", kMethod, [] { return S_FALSE; }), S_FALSE);
    EXPECT_TRUE(m_output.Lines().empty());
    EXPECT_FALSE(TakeErrorInfo().present);
}

TEST_F(GuardedCallTest, ThrownReportKeepsItsDescriptionAndHeaderOnce) {
    // An inner operation reports and throws through a strict guard; the method's report shows the first
    // report's description (with the header) and does not add a second header.
    const HRESULT hr =
        diagnostics::GuardedCall(m_element, "Base::Init(eventName)", "CVqTMExtRTPlugIn::Init", [&] {
            diagnostics::HResultGuard guard;
            // The report turns S_OK into DISP_E_EXCEPTION, a failure, so the assignment throws and
            // the return below is not reached. GuardedCall then returns the thrown code.
            guard = m_element.ReportErrorId(1516, S_OK, true);
            return S_OK;
        });
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // The first description is quoted whole, so the header stands at the front and once more
    // inside the parentheses, where it belongs to the quoted text.
    EXPECT_EQ(
        TakeErrorInfo().description,
        kHeader + L"_com_error exception (" + kHeader +
            L"Fifo thread already created.) with call (Base::Init(eventName)) from CVqTMExtRTPlugIn::Init");
}

TEST(HResultGuard, EveryFailureThrowsAndSuccessDoesNot) {
    // E_PENDING is among them: ReportError writes no line for it, but the guard throws for it as
    // for the others.
    for (HRESULT failure : {E_FAIL, E_PENDING, static_cast<HRESULT>(0x80042000)}) {
        try {
            diagnostics::HResultGuard guard(failure);
            ADD_FAILURE() << "no throw for " << std::hex << failure;
        } catch (const _com_error& error) {
            EXPECT_EQ(error.Error(), failure);
            EXPECT_EQ(error.ErrorInfo(), nullptr);  // no report was made
        }
    }
    diagnostics::HResultGuard guard;
    // The check is for failure, not for S_OK, so other success codes may be assigned.
    EXPECT_NO_THROW(guard = S_FALSE);
    EXPECT_NO_THROW(guard.Store(E_ACCESSDENIED));  // a code that was already reported is kept unchecked
}

TEST(HResultGuard, ThrowTakesTheThreadsErrorInformation) {
    testing_support::ScopedRegistry registry;
    platform::DebugOutputCapture output;
    testing_support::TestElement element;
    try {
        // The guard is constructed from the report's result, so the throw comes from the
        // constructor and the line after it is reached only if that fails to happen.
        const diagnostics::HResultGuard guard =
            element.ReportError(L"set by the report", E_ACCESSDENIED, false);
        ADD_FAILURE() << guard.Value();
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
        // The text was never passed to the guard. It can only have come from the record that
        // ReportError left on the thread.
        EXPECT_EQ(error.Description(), L"set by the report");
    }
    EXPECT_FALSE(TakeErrorInfo().present);  // taken over by the exception
}

}  // namespace
