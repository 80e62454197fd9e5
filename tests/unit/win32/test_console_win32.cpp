// The Win32 console operations, in a child run of this program that the
// system gives a new console of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/os_console.h"

namespace {

// Set in the child's environment; the tests that need the console run only there.
const wchar_t CONSOLE_CHILD_VARIABLE[] = L"TARVISH_UNIT_CONSOLE_CHILD";

// With no buffer the call returns the size needed, terminator included: 2 for the value "1", and 0
// when the variable is not set.
bool in_console_child() { return GetEnvironmentVariableW(CONSOLE_CHILD_VARIABLE, nullptr, 0) > 0; }

// A macro rather than a function, because GTEST_SKIP returns from the function it is expanded in,
// which has to be the test body.
#define REQUIRE_CONSOLE_CHILD() \
    if (!in_console_child()) GTEST_SKIP() << "runs in the child that Win32Console.InANewConsole starts"

// The parent's half: it starts this same program with a filter for the child tests, waits for it,
// then judges it by exit code and XML report. The child prints to its own console, so the report
// is what brings its failure messages back here.
TEST(Win32Console, InANewConsole) {
    if (in_console_child()) GTEST_SKIP() << "this is the child";
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The process id keeps runs that overlap from sharing a report.
    std::wstring report = std::wstring(folder) + L"tarvish_console_child_" + std::to_wstring(GetCurrentProcessId()) +
                          L".xml";
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=Win32ConsoleChild.* --gtest_output=xml:\"" +
                           report + L"\"";
    // The child gets a copy of this environment at creation, so the variable must be set before
    // that call. It is removed again before the assertion on the result, so a failed start doesn't
    // leave this process looking like the child.
    SetEnvironmentVariableW(CONSOLE_CHILD_VARIABLE, L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    // CreateProcessW may write into the command line, hence the pointer to the string's own
    // modifiable buffer.
    BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                  &startup, &child);
    SetEnvironmentVariableW(CONSOLE_CHILD_VARIABLE, nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.hProcess, 60000));
    // Starts as a failure in case the query fails. A child still running after the 60 s wait
    // reports STILL_ACTIVE (259), which fails the check for 0 as well.
    DWORD exit_code = 1;
    GetExitCodeProcess(child.hProcess, &exit_code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::ifstream in(report.c_str());
    std::stringstream xml;
    xml << in.rdbuf();
    // Closed before the delete, since Windows refuses to delete a file held open without delete
    // sharing.
    in.close();
    DeleteFileW(report.c_str());
    EXPECT_EQ(0u, exit_code) << xml.str();
    // A filter that matches nothing also exits with 0, so the count proves the tests were
    // selected. It must change whenever a Win32ConsoleChild test is added or removed.
    EXPECT_NE(std::string::npos, xml.str().find("tests=\"4\"")) << xml.str();
}

// The console's facts as the system reports them.
CONSOLE_SCREEN_BUFFER_INFO console_info() {
    // Zeroed, so a failed query gives attribute 0, which no row of the color table expects.
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
    return info;
}

TEST(Win32ConsoleChild, ColorsSetTheAttribute) {
    REQUIRE_CONSOLE_CHILD();
    // The low three bits are blue 1, green 2 and red 4, and 8 adds intensity: yellow is 2 + 4 + 8
    // = 0x0E. Default and white differ only in intensity. The whole word is compared, so
    // background bits must be clear too.
    struct Case {
        bool (*operation)();
        WORD attribute;
    } cases[] = {
        {os_set_console_color_red, 0x0C},     {os_set_console_color_green, 0x0A},
        {os_set_console_color_blue, 0x09},    {os_set_console_color_yellow, 0x0E},
        {os_set_console_color_cyan, 0x0B},    {os_set_console_color_magenta, 0x0D},
        {os_set_console_color_default, 0x07}, {os_set_console_color_white, 0x0F},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.operation());
        EXPECT_EQ(c.attribute, console_info().wAttributes);
    }
}

TEST(Win32ConsoleChild, CursorMovesAndWidth) {
    REQUIRE_CONSOLE_CHILD();
    // A known start for relative moves. From column 3, -5 would give -2 and is held at 0, while
    // row 5 becomes 7. The second move counts from the held column: 0 + 4 = 4, and 7 - 1 = 6.
    ASSERT_TRUE(SetConsoleCursorPosition(GetStdHandle(STD_OUTPUT_HANDLE), COORD{3, 5}));
    os_move_console_cursor(-5, 2);
    EXPECT_EQ(0, console_info().dwCursorPosition.X) << "not left of the first column";
    EXPECT_EQ(7, console_info().dwCursorPosition.Y);
    os_move_console_cursor(4, -1);
    EXPECT_EQ(4, console_info().dwCursorPosition.X);
    EXPECT_EQ(6, console_info().dwCursorPosition.Y);

    CONSOLE_SCREEN_BUFFER_INFO info = console_info();
    // Both window edges are inclusive, hence the 1: columns 0 to 119 make a width of 120.
    EXPECT_EQ(info.srWindow.Right - info.srWindow.Left + 1, os_get_console_width());
    EXPECT_GT(os_get_console_width(), 0);
}

INPUT_RECORD key_record(BOOL down, WORD virtual_key, WCHAR character) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

TEST(Win32ConsoleChild, KeysAreReadOneEventAtATime) {
    REQUIRE_CONSOLE_CHILD();
    INPUT_RECORD focus = {};
    focus.EventType = FOCUS_EVENT;
    focus.Event.FocusEvent.bSetFocus = TRUE;
    // Only a press that carries a character gives a nonzero result, which is the character's low
    // byte read as signed: 0xE9 is 233 - 256 = -23, and 0xAC is 172 - 256 = -84.
    struct Case {
        const char *what;
        INPUT_RECORD record;
        i16 expected;
    } cases[] = {
        {"A pressed", key_record(TRUE, 'A', L'a'), 97},
        {"A released", key_record(FALSE, 'A', L'a'), 0},
        {"focus", focus, 0},
        {"left arrow, no character", key_record(TRUE, VK_LEFT, 0), 0},
        {"e acute: its low byte as a signed byte", key_record(TRUE, 0, 0x00E9), -23},
        {"euro sign: the low byte of its unit", key_record(TRUE, 0, 0x20AC), (i16)(i8)0xAC},
    };
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (const Case &c : cases) {
        // The new console's own window posts focus and menu records of its
        // own while it settles; each case reads only the record it wrote.
        FlushConsoleInputBuffer(input);
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(input, &c.record, 1, &written)) << c.what;
        // For releases and focus changes the 0 also shows that the call returns after one record
        // instead of waiting for a key press.
        EXPECT_EQ(c.expected, os_read_console_key()) << c.what;
    }
}

TEST(Win32ConsoleChild, WindowFollowsTheOperations) {
    REQUIRE_CONSOLE_CHILD();
    HWND window = GetConsoleWindow();
    if (!window) {
        // A console without a window of its own: nothing to place.
        Rect rect = os_get_console_rect();
        EXPECT_EQ(0, rect.w);
        EXPECT_FALSE(os_move_console(40, 30));
        return;
    }
    // The system reports edges, while Rect holds a corner and a size, so the width is right minus
    // left.
    RECT before = {};
    GetWindowRect(window, &before);
    Rect rect = os_get_console_rect();
    EXPECT_EQ(before.left, rect.x);
    EXPECT_EQ(before.top, rect.y);
    EXPECT_EQ(before.right - before.left, rect.w);
    EXPECT_EQ(before.bottom - before.top, rect.h);
    EXPECT_TRUE(os_move_console(40, 30));
    Rect moved = os_get_console_rect();
    EXPECT_EQ(40, moved.x);
    EXPECT_EQ(30, moved.y);
    EXPECT_EQ(rect.w, moved.w);
    EXPECT_EQ(rect.h, moved.h);
    // The height is that of the whole window in pixels, as in the rectangle read above; position
    // and width must not change.
    EXPECT_TRUE(os_set_console_height(rect.h + 100));
    Rect taller = os_get_console_rect();
    EXPECT_EQ(40, taller.x);
    EXPECT_EQ(30, taller.y);
    EXPECT_EQ(rect.w, taller.w);
    // The console keeps its window to whole rows of text.
    EXPECT_NEAR(rect.h + 100, taller.h, 40);
}

} // namespace
