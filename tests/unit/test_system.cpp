// Process facts, the clock and the fatal error of the POSIX backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include "os/os.h"

namespace {

TEST(System, FactsComeFromTheMachine) {
    EXPECT_EQ(os_get_cpu_core_count(), (i32)sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(os_get_installed_memory(), (u64)sysconf(_SC_PHYS_PAGES) * (u64)sysconf(_SC_PAGE_SIZE));
}

TEST(System, ClockNeverRunsBackwards) {
    os_init_process();
    u64 earlier = os_get_time_microseconds();
    os_sleep_milliseconds(2);
    u64 later = os_get_time_microseconds();
    EXPECT_GE(later, earlier + 1000) << "a 2 ms sleep lasts at least a millisecond";
    EXPECT_EQ(os_ticks_to_microseconds(0), 0u);
}

TEST(SystemDeathTest, FatalErrorTellsAndAborts) {
    EXPECT_DEATH(os_fatal_error("the disk caught fire"), "the disk caught fire");
}

} // namespace
