/*
 * Runs small pieces of work on a fresh thread under the work-thread handlers and compares what
 * they wrote to the debug output, text for text. RunWorkThread wraps the work and joins the thread
 * before it returns, so a test can read the result and the captured lines without a lock. The
 * thread id goes back with the result because each reported line begins with it. The fixture's
 * capture is in place before a thread starts, and each test picks one kind of failure: a hardware
 * fault, an ordinary C++ exception or a COM error.
 */
#include "plugin/diagnostics/work_thread_handlers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/kernel/current_thread.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/thread_locale.h"
#include "plugin/diagnostics/hresult_guard.h"
#include "plugin/diagnostics/se_exception.h"
#include "tests/support/scoped_registry.h"
#include "tests/support/test_element.h"

namespace {

using testing_support::TestElement;

// The pointer itself is volatile, so its value has to be loaded at run time and the compiler
// cannot see that the write goes to null and drop it.
int* volatile g_nowhere = nullptr;

// Faults on purpose: the undefined-behaviour sanitizer must leave the fault to the hardware.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
    *g_nowhere = 1;
}

// The defaults are the opposite of a clean end, so a check for 0 and false passes only if the
// thread got past the handlers.
struct WorkThreadResult {
    DWORD threadId = 0;
    int exitCode = -1;
    bool errorInfoLeft = true;
};

// The shape of the element's work thread: translator, thread language, the guarded work, return 0.
WorkThreadResult RunWorkThread(TestElement& element, std::function<void()> work) {
    WorkThreadResult result;
    std::thread([&] {
        result.threadId = GetCurrentThreadId();
        diagnostics::ScopedSeExceptionTranslator translator;
        diagnostics::RunWithLastChanceHandlers(element, element.Texts(), [&] {
            // The locale belongs to a thread, so it has to be set on this one, not on the test's.
            SetThreadLocale(element.GetLanguage());
            work();
        });
        // Error information is kept per thread: it must be taken here, before the thread ends, as
        // the test's thread could not see it.
        result.errorInfoLeft = testing_support::TakeErrorInfo().present;
        result.exitCode = 0;
    }).join();
    return result;
}

class WorkThreadHandlersTest : public testing::Test {
protected:
    testing_support::ScopedRegistry m_registry;
    platform::DebugOutputCapture m_output;
};

TEST_F(WorkThreadHandlersTest, NullWriteBecomesOneReportedLineAndTheThreadEndsNormally) {
    TestElement element(L"Clock");
    element.SetLanguage(0x0409);
    std::mutex elementLock;
    const WorkThreadResult result = RunWorkThread(element, [&] {
        // Held by the frame that faults: only the guard's destructor can release it, so the
        // try_lock below tells whether the stack was unwound.
        std::lock_guard held(elementLock);
        WriteThroughNull();
    });

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.errorInfoLeft);  // nothing for the host
    EXPECT_TRUE(elementLock.try_lock()) << "the faulting frame was not unwound";
    elementLock.unlock();
    EXPECT_EQ(m_output.Lines(),
              std::vector<std::wstring>{
                  L"[tid:" + std::to_wstring(result.threadId) +
                  L"]:Clock:TitleError ERROR:CVqTMExternalTitleBase::WorkThread SE_Exception - "
                  L"[Error in element 'Clock']\r\nSEH exception in FifoThread "
                  L"SENumber:0xc0000005\n"});
}

TEST_F(WorkThreadHandlersTest, FaultHeaderUsesTheStoredNameAndTheElementLanguage) {
    TestElement element(L"");  // no name stored: the header shows it empty, the line the default
    element.SetLanguage(0x0419);
    RunWorkThread(element, [] { WriteThroughNull(); });
    // An assertion, because the checks below index the first line.
    ASSERT_EQ(m_output.Lines().size(), 1u);
    // Only a part is compared, since the thread id was not kept. The stored empty name shows as ''
    // in the header while the line's prefix has Doz2.
    EXPECT_NE(
        m_output.Lines()[0].find(L"]:Doz2:TitleError ERROR:CVqTMExternalTitleBase::WorkThread SE_Exception - "
                                 L"[Ошибка в элементе '']\r\nSEH exception"),
        std::wstring::npos)
        << m_output.Lines()[0];
}

TEST_F(WorkThreadHandlersTest, UnknownExceptionNamesTheTask) {
    TestElement element(L"Clock");
    element.SetLanguage(0x0409);
    // The exception's own text, "lost", is not in the expected line; the header quotes the task's
    // address where a fault's header quotes the name.
    const WorkThreadResult result = RunWorkThread(element, [] { throw std::runtime_error("lost"); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        m_output.Lines(),
        std::vector<std::wstring>{L"[tid:" + std::to_wstring(result.threadId) +
                                  L"]:Clock:TitleError ERROR:CVqTMExternalTitleBase::WorkThread - "
                                  L"[Error in element 'http://localhost/clock.html']\r\nUnknown exception in "
                                  L"WorkThread\n"});
}

TEST_F(WorkThreadHandlersTest, ComErrorIsReportedFromItsLocationAndSuccessIgnored) {
    TestElement element(L"Clock");
    element.SetLanguage(0x0409);
    const WorkThreadResult result = RunWorkThread(element, [&] {
        diagnostics::HResultGuard guard;
        // Gives two lines: ReportError writes its own, then the failed code given to the guard
        // reaches the handler as a _com_error and is reported again.
        guard = element.ReportError(L"renderer gone", E_ABORT, false);
    });
    const std::wstring prefix = L"[tid:" + std::to_wstring(result.threadId) + L"]:Clock:TitleError ";
    EXPECT_EQ(m_output.Lines(),
              (std::vector<std::wstring>{
                  prefix + L"renderer gone\n",
                  prefix + L"_com_error:CVqTMExternalTitleBase::WorkThread _com_error - renderer gone\n"}));
    EXPECT_TRUE(result.errorInfoLeft);  // set again from the error that carried a description

    // A capture of its own, so that the two lines above do not count. S_FALSE is a success code,
    // and thrown as an error it must leave no line.
    platform::DebugOutputCapture quiet;
    RunWorkThread(element, [] { throw _com_error(S_FALSE); });
    EXPECT_TRUE(quiet.Lines().empty());
}

}  // namespace
