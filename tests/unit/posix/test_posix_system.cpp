// System facts and the fatal error of the POSIX backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include "os/os.h"

namespace {

TEST(System, FactsComeFromTheMachine) {
    EXPECT_EQ(os_get_cpu_core_count(), (i32)sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(os_get_installed_memory(), (u64)sysconf(_SC_PHYS_PAGES) * (u64)sysconf(_SC_PAGE_SIZE));
}

TEST(SystemDeathTest, FatalErrorTellsAndAborts) {
    EXPECT_DEATH(os_fatal_error("the disk caught fire"), "the disk caught fire");
}

} // namespace
