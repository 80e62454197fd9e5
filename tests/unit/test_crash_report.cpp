// Crash reports: a fault in a child process calls the callback once with the
// description of the fault, then the process ends.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "os/os_console.h"

#ifdef _WIN32
// Windows has no such signal; a crashed process ends with the exception code instead.
#define SIGBUS 0
#endif

namespace {

void report_to_stderr(int always_one, const char *description) {
    fprintf(stderr, "crash report %d: %s\n", always_one, description);
    fflush(stderr);
}

// Kept out of the compiler's reach, so the faults happen at run time; and out
// of the undefined-behaviour checker's, so that they reach the crash handling.
int *volatile nowhere = nullptr;
volatile int one = 1, zero = 0;
volatile int recursion_limit = INT_MAX;

__attribute__((no_sanitize("undefined"))) void write_through_null() { *nowhere = 1; }

__attribute__((no_sanitize("undefined"))) void divide_by_zero() {
    volatile int quotient = one / zero;
    (void)quotient;
}

__attribute__((noinline)) int use_up_the_stack(int depth) {
    volatile char frame[512];
    frame[0] = (char)depth;
    if (depth >= recursion_limit) return frame[0];
    return use_up_the_stack(depth + 1) + frame[0];
}

void overflow_the_stack() { use_up_the_stack(0); }

// A crash that no fault stands behind.
void crash_without_a_known_code() {
#ifdef _WIN32
    RaiseException(0xE0001234, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    raise(SIGBUS);
#endif
}

// Wine ends a thread that used up its stack before the unhandled-exception
// filter can run (Windows runs it), so that case cannot be shown there.
bool stack_overflow_reaches_the_filter() {
#ifdef _WIN32
    return !GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
#else
    return true;
#endif
}

#ifdef _WIN32
// The exception's code is the exit code of the process.
testing::ExitedWithCode ended_by(u32 code, int) { return testing::ExitedWithCode((int)code); }
#else
testing::KilledBySignal ended_by(u32, int signal_number) { return testing::KilledBySignal(signal_number); }
#endif

TEST(CrashReportDeathTest, FaultsAreDescribedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        void (*crash)();
        u32 code;
        int signal_number;
        const char *expected;
    } cases[] = {
        {"null write", write_through_null, 0xC0000005, SIGSEGV,
         "crash report 1: EXCEPTION_ACCESS_VIOLATION -> The thread tried to read from or write to a virtual "
         "address for which it does not have the appropriate access\\.\n"},
        {"integer division", divide_by_zero, 0xC0000094, SIGFPE,
         "crash report 1: EXCEPTION_INT_DIVIDE_BY_ZERO -> The thread tried to divide an integer value by an "
         "integer divisor of zero\\.\n"},
        {"stack overflow", overflow_the_stack, 0xC00000FD, SIGSEGV,
         "crash report 1: EXCEPTION_STACK_OVERFLOW -> The thread used up its stack\\.\n"},
        {"no known code", crash_without_a_known_code, 0xE0001234, SIGBUS, "crash report 1: UNKNOWN\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.crash == overflow_the_stack && !stack_overflow_reaches_the_filter()) continue;
        EXPECT_EXIT(
            {
                os_set_crash_callback(report_to_stderr);
                c.crash();
            },
            ended_by(c.code, c.signal_number), c.expected);
    }
}

// The program's own crash handling before the layer's.
#ifdef _WIN32
LONG WINAPI previous_filter(EXCEPTION_POINTERS *) {
    fprintf(stderr, "previous handler\n");
    fflush(stderr);
    ExitProcess(3);
}
void install_previous_handler() { SetUnhandledExceptionFilter(previous_filter); }
#else
void previous_handler(int) {
    fprintf(stderr, "previous handler\n");
    fflush(stderr);
    _exit(3);
}
void install_previous_handler() { signal(SIGSEGV, previous_handler); }
#endif

// Storing null keeps the filter in place of the program's own handling, the
// first call included: the crash then ends the process without a report.
TEST(CrashReportDeathTest, NullCallbackKeepsTheFilterAndEndsTheProcessSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            install_previous_handler();
            os_set_crash_callback(report_to_stderr);
            os_set_crash_callback(nullptr);
            write_through_null();
        },
        ended_by(0xC0000005, SIGSEGV), "^$");
    EXPECT_EXIT(
        {
            install_previous_handler();
            os_set_crash_callback(nullptr);
            write_through_null();
        },
        ended_by(0xC0000005, SIGSEGV), "^$");
}

TEST(CrashReport, DescriptionsNameTheirCode) {
    struct Case {
        u32 code;
        const char *name;
    } cases[] = {
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"}, {0x80000003, "EXCEPTION_BREAKPOINT"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},           {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},         {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"}, {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"}, {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},       {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},      {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    };
    for (const Case &c : cases) {
        std::string prefix = std::string(c.name) + " -> ";
        EXPECT_EQ(0, strncmp(crash_description(c.code), prefix.c_str(), prefix.size())) << std::hex << c.code;
    }
    EXPECT_STREQ("UNKNOWN", crash_description(0));
    EXPECT_STREQ("UNKNOWN", crash_description(0xC0000094 + 0x1000));
}

} // namespace
