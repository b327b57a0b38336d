#pragma once

// Hardware faults as C++ exceptions, for threads that ask for it.
//
// A thread that holds a ScopedSeTranslator gets its hardware faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE
// raised by an instruction of that thread) handed to its translator, on that thread, inside the signal
// handler, with the structured-exception code of the fault. The translator throws; the exception leaves
// the handler through the signal frame and unwinds from the faulting instruction like any other throw,
// running destructors on the way, so locks held by the faulting code are released.
//
// That is sound only for code compiled with -fnon-call-exceptions (the `hardware_fault_exceptions`
// build target adds it), which makes every trapping instruction a possible throw point for the unwinder.
// A fault in a frame without that option but with cleanups of its own ends the process (std::terminate),
// which is no worse than the fault itself. Faults of threads without a translator, and these signals
// when another process or thread sends them, go to whatever handled them before (by default: the process
// ends as it would have).
//
// Each translating thread gets an alternate signal stack of its own, so a stack overflow is delivered too.

#include "platform/kernel/basic_types.h"

inline constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;

namespace platform {

// Receives the code of a fault of its thread and must throw; returning ends the process.
using SeTranslator = void (*)(DWORD code);

// The structured-exception code of a fault signal and its si_code.
DWORD StructuredExceptionCode(int signal, int signalCode);

// Installs a translator for the calling thread while it lives; the previous one comes back after.
class ScopedSeTranslator {
public:
    explicit ScopedSeTranslator(SeTranslator translator);
    ~ScopedSeTranslator();
    ScopedSeTranslator(const ScopedSeTranslator&) = delete;
    ScopedSeTranslator& operator=(const ScopedSeTranslator&) = delete;

private:
    SeTranslator m_previous;
    void* m_stack = nullptr;  // this thread's alternate signal stack, when this object installed it
};

}  // namespace platform
