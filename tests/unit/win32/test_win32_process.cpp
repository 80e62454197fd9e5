// What child processes do on Win32 beyond the shared behaviour: the wait for
// input idleness tells a program with windows from a console program.
#include <gtest/gtest.h>

#include "../child_program.h"
#include "os/os_process.h"

namespace {

TEST(Win32Process, InputIdleWaitsForAProgramWithWindowsOnly) {
    Process gui;
    ASSERT_EQ(os_start_process(&gui, STR_LIT("notepad"), 1), 0);
    EXPECT_TRUE(os_wait_for_process_input_idle(&gui)) << "its window is up and waits for input";
    os_close_process(&gui);

    Process console;
    ASSERT_EQ(os_start_process(&console, str_over(child_command("hold")), 0), 0);
    EXPECT_FALSE(os_wait_for_process_input_idle(&console)) << "a console program has no input queue to wait for";
    os_close_process(&console);
    EXPECT_FALSE(os_wait_for_process_input_idle(&console));
}

} // namespace
