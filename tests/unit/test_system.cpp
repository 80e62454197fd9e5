// The clock, and standard output shared by the layer's printf lines and the
// log's direct writes.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "os/os.h"
#include "program_copy.h"

namespace {

TEST(System, ClockNeverRunsBackwards) {
    os_init_process();
    u64 earlier = os_get_time_microseconds();
    os_sleep_milliseconds(2);
    u64 later = os_get_time_microseconds();
    EXPECT_GE(later, earlier + 1000) << "a 2 ms sleep lasts at least a millisecond";
    EXPECT_EQ(os_ticks_to_microseconds(0), 0u);
}

TEST(System, NegativeSleepsReturnAtOnce) {
    os_init_process();
    u64 earlier = os_get_time_microseconds();
    os_sleep_milliseconds(-1);
    os_sleep_seconds(-1);
    EXPECT_LT(os_get_time_microseconds() - earlier, 1000000u);
}

// Runs only in a child whose standard output is a pipe or a file.
TEST(SystemInChild, WritesThroughBothPaths) {
    if (!running_as_program_copy()) GTEST_SKIP() << "runs inside a child run only";
    os_init_process();
    printf("printf one\n");
    os_write_stdout(11, "direct two\n");
    printf("printf three\n");
    os_write_stdout(0, "");
}

TEST(System, PrintfAndDirectWritesKeepTheirOrder) {
    ProgramRun run = run_this_program("SystemInChild.*");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("printf one\ndirect two\nprintf three\n"), std::string::npos) << run.output;
}

} // namespace
