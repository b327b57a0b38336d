#include "platform/kernel/structured_exceptions.h"

#include <signal.h>
#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr std::size_t kAlternateStackSize = 256 * 1024;  // room for the unwinder as well as the handler

// Read from the signal handler: a plain pointer in initial-exec TLS, set before any fault can use it.
__attribute__((tls_model("initial-exec"))) thread_local SeTranslator t_translator = nullptr;

struct sigaction g_previous[NSIG];
std::once_flag g_installed;

void ForwardToPrevious(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    if (previous.sa_handler == SIG_IGN && info->si_code <= 0) return;
    // Default action: put it back; a fault re-executes its instruction and a sent signal is raised again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0) raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context) {
    // si_code > 0: the kernel raised it for an instruction of this thread; <= 0: someone sent it.
    const SeTranslator translator = t_translator;
    if (translator == nullptr || info->si_code <= 0) {
        ForwardToPrevious(signal, info, context);
        return;
    }
    // SA_NODEFER left the signal unblocked, so throwing out of here leaves the thread's mask as it was.
    translator(StructuredExceptionCode(signal, info->si_code));
    std::abort();  // a translator that does not throw cannot resume the faulting instruction
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaction(signal, &action, &g_previous[signal]);
}

}  // namespace

DWORD StructuredExceptionCode(int signal, int signalCode) {
    switch (signal) {
        case SIGSEGV:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            return signalCode == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return signalCode == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV:
                    return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                default:
                    return EXCEPTION_FLT_INVALID_OPERATION;
            }
        default:
            return EXCEPTION_ACCESS_VIOLATION;
    }
}

ScopedSeTranslator::ScopedSeTranslator(SeTranslator translator) : m_previous(t_translator) {
    std::call_once(g_installed, InstallHandlers);
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        void* memory =
            mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            stack_t stack{};
            stack.ss_sp = memory;
            stack.ss_size = kAlternateStackSize;
            if (sigaltstack(&stack, nullptr) == 0) {
                m_stack = memory;
            } else {
                munmap(memory, kAlternateStackSize);
            }
        }
    }
    t_translator = translator;
}

ScopedSeTranslator::~ScopedSeTranslator() {
    t_translator = m_previous;
    if (m_stack != nullptr) {
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(m_stack, kAlternateStackSize);
    }
}

}  // namespace platform
