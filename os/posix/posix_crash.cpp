// The crash handler on POSIX systems: the fault signals, mapped onto the
// exception table and taken on an alternate stack, so that a thread that used
// up its stack is reported too.
#include "os/os_console.h"

#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

static const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// The handler's own stack, big enough for a callback that formats and prints.
static const size_t CRASH_STACK_SIZE = 256 * 1024;

// A fault this close to the stack pointer is the stack running into its guard.
static const uintptr_t STACK_OVERFLOW_REACH = 64 * 1024;

struct PosixCrashState {
    void *stack;            // made once, kept for the process
    pid_t reporting_thread; // the thread whose crash is being reported, 0 before
};
static PosixCrashState posix_crash;

static uintptr_t posix_stack_pointer(const void *context) {
    const ucontext_t *machine = (const ucontext_t *)context;
#if defined(__x86_64__)
    return (uintptr_t)machine->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
    return (uintptr_t)machine->uc_mcontext.sp;
#else
    (void)machine;
    return 0;
#endif
}

// The exception code standing for a fault signal; 0 ("UNKNOWN") for a signal
// that another process or the program itself sent rather than a fault.
static u32 posix_exception_code(int signal_number, const siginfo_t *info, const void *context) {
    if (info->si_code <= 0) return 0;
    switch (signal_number) {
    case SIGSEGV: {
        uintptr_t address = (uintptr_t)info->si_addr, stack = posix_stack_pointer(context);
        uintptr_t distance = address > stack ? address - stack : stack - address;
        if (stack && distance < STACK_OVERFLOW_REACH) return EXCEPTION_CODE_STACK_OVERFLOW;
        return EXCEPTION_CODE_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? EXCEPTION_CODE_DATATYPE_MISALIGNMENT : EXCEPTION_CODE_IN_PAGE_ERROR;
    case SIGILL:
        if (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) return EXCEPTION_CODE_PRIV_INSTRUCTION;
        return EXCEPTION_CODE_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return EXCEPTION_CODE_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_CODE_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_CODE_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_CODE_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_CODE_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_CODE_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_CODE_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_CODE_FLT_INVALID_OPERATION;
        }
    case SIGTRAP:
        return info->si_code == TRAP_TRACE ? EXCEPTION_CODE_SINGLE_STEP : EXCEPTION_CODE_BREAKPOINT;
    }
    return 0;
}

static void posix_crash_handler(int signal_number, siginfo_t *info, void *context) {
    // One report: a second thread that crashes meanwhile waits for the first
    // report to end the process. (A fault inside the callback ends it at once,
    // as the fault signals stay blocked while the handler runs.)
    pid_t none = 0;
    if (!__atomic_compare_exchange_n(&posix_crash.reporting_thread, &none, gettid(), false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST)) {
        for (;;) pause();
    }
    CrashCallback callback = crash_callback;
    if (callback) callback(1, crash_description(posix_exception_code(signal_number, info, context)));
    // With the default action back, the raised copy (delivered when the
    // handler returns) or the fault of the retried instruction ends the
    // process with this signal.
    struct sigaction fatal = {};
    fatal.sa_handler = SIG_DFL;
    sigaction(signal_number, &fatal, nullptr);
    raise(signal_number);
}

// Gives the calling thread the handler's stack unless it has one of its own.
static void posix_use_crash_stack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    if (!posix_crash.stack) {
        void *memory = mmap(nullptr, CRASH_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        posix_crash.stack = memory;
    }
    stack_t stack = {};
    stack.ss_sp = posix_crash.stack;
    stack.ss_size = CRASH_STACK_SIZE;
    sigaltstack(&stack, nullptr);
}

static void posix_install_crash_handler() {
    posix_use_crash_stack();
    struct sigaction action = {};
    action.sa_sigaction = posix_crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the callback ends the process instead of nesting.
    sigemptyset(&action.sa_mask);
    for (int signal_number : CRASH_SIGNALS) sigaddset(&action.sa_mask, signal_number);
    for (int signal_number : CRASH_SIGNALS) sigaction(signal_number, &action, nullptr);
}

// The handler stays for the life of the process: with no callback stored a
// crash ends the process without a report.
void os_set_crash_callback(CrashCallback callback) {
    if (!crash_callback) posix_install_crash_handler();
    crash_callback = callback;
}
