// What child processes do on Win32 beyond the shared behaviour: the wait for
// input idleness tells a program with windows from a console program, and a
// child inherits no handle of the caller's but its own standard streams.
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

TEST(Win32Process, ChildInheritsOnlyItsStandardStreams) {
    // An inheritable pipe of the caller's, as its own standard streams are.
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &security, 0));
    Process kept;
    ASSERT_EQ(os_start_process(&kept, str_over(child_command("hold")), 0), 0);
    CloseHandle(write_end);
    DWORD waiting = 0;
    EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ((DWORD)ERROR_BROKEN_PIPE, GetLastError()) << "the running child holds the caller's pipe open";
    EXPECT_TRUE(os_is_process_running(&kept));
    os_close_process(&kept);
    CloseHandle(read_end);
}

} // namespace
