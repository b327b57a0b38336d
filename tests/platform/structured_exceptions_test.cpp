#include "platform/kernel/structured_exceptions.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <mutex>
#include <optional>
#include <thread>

namespace {

struct Fault {
    DWORD code;
};

[[noreturn]] void ThrowFault(DWORD code) {
    throw Fault{code};
}

// Through volatile, so the compiler cannot see the null and turn the store into a trap instruction.
int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_quotient = 0;

// Faults on purpose: the undefined-behaviour sanitizer must leave the fault to the hardware.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
    *g_nowhere = 1;
}
__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
    g_quotient = 7 / g_zero;
}

// Runs `work` on a fresh thread with a translator; returns the code that arrived, if any.
template <typename Work>
std::optional<DWORD> FaultCodeOnThread(Work work) {
    std::optional<DWORD> code;
    std::thread([&] {
        platform::ScopedSeTranslator translator(&ThrowFault);
        try {
            work();
        } catch (const Fault& fault) {
            code = fault.code;
        }
    }).join();
    return code;
}

TEST(StructuredExceptions, NullWriteArrivesAsAccessViolationAndUnwindsTheFaultingFrame) {
    std::mutex lock;
    const auto code = FaultCodeOnThread([&] {
        std::lock_guard held(lock);  // must be released by the unwinding
        WriteThroughNull();
    });
    EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(StructuredExceptions, IntegerDivisionByZeroAndRepeatedFaultsOnOneThread) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer cannot follow an exception out of a signal handler: it still counts the thread
    // as inside the first handler, and the second fault crashes its runtime.
    GTEST_SKIP() << "a second translated fault on one thread is beyond the thread sanitizer";
#endif
    std::optional<DWORD> first, second;
    std::thread([&] {
        platform::ScopedSeTranslator translator(&ThrowFault);
        try {
            DivideByZero();
        } catch (const Fault& fault) {
            first = fault.code;
        }
        try {
            WriteThroughNull();
        } catch (const Fault& fault) {
            second = fault.code;
        }
    }).join();
    EXPECT_EQ(first, EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(second, EXCEPTION_ACCESS_VIOLATION);
}

TEST(StructuredExceptions, CodesOfFaultSignals) {
    struct Case {
        int signal;
        int code;
        DWORD expected;
    };
    for (const Case& c : {Case{SIGSEGV, SEGV_MAPERR, EXCEPTION_ACCESS_VIOLATION},
                          Case{SIGSEGV, SEGV_ACCERR, EXCEPTION_ACCESS_VIOLATION},
                          Case{SIGBUS, BUS_ADRERR, EXCEPTION_IN_PAGE_ERROR},
                          Case{SIGBUS, BUS_ADRALN, EXCEPTION_DATATYPE_MISALIGNMENT},
                          Case{SIGILL, ILL_ILLOPC, EXCEPTION_ILLEGAL_INSTRUCTION},
                          Case{SIGFPE, FPE_INTDIV, EXCEPTION_INT_DIVIDE_BY_ZERO},
                          Case{SIGFPE, FPE_FLTDIV, EXCEPTION_FLT_DIVIDE_BY_ZERO}}) {
        EXPECT_EQ(platform::StructuredExceptionCode(c.signal, c.code), c.expected)
            << c.signal << "/" << c.code;
    }
}

using StructuredExceptionsDeathTest = testing::Test;

TEST_F(StructuredExceptionsDeathTest, FaultsOfThreadsWithoutATranslatorStillEndTheProcess) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            // Another thread translating must not change what happens to this one.
            std::optional<platform::ScopedSeTranslator> elsewhere;
            std::thread([&] { platform::ScopedSeTranslator translator(&ThrowFault); }).join();
            elsewhere.emplace(&ThrowFault);
            elsewhere.reset();
            WriteThroughNull();
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(StructuredExceptionsDeathTest, SentSignalsAreNotTranslated) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            platform::ScopedSeTranslator translator(&ThrowFault);
            try {
                raise(SIGSEGV);
            } catch (const Fault&) {
                _exit(0);
            }
        },
        testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
