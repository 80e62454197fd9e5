// The Win32 console operations on a console of the test's own.
#include <gtest/gtest.h>
#include <windows.h>

#include "os/os_console.h"

namespace {

// A screen buffer of the test's own on the process's console (made when the
// process has none), and that console's input, as standard output and input
// while the record lives. The C runtime's streams keep writing where they did.
struct OwnConsole {
    HANDLE saved_output, saved_input, output, input;
    bool made = false;
    OwnConsole() {
        saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
        saved_input = GetStdHandle(STD_INPUT_HANDLE);
        input = open_console_input();
        if (input == INVALID_HANDLE_VALUE) {
            made = AllocConsole();
            input = open_console_input();
        }
        output = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, input);
        EXPECT_NE(INVALID_HANDLE_VALUE, output);
        FlushConsoleInputBuffer(input);
        SetStdHandle(STD_OUTPUT_HANDLE, output);
        SetStdHandle(STD_INPUT_HANDLE, input);
    }
    ~OwnConsole() {
        SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
        SetStdHandle(STD_INPUT_HANDLE, saved_input);
        CloseHandle(output);
        CloseHandle(input);
        if (made) FreeConsole();
    }
    static HANDLE open_console_input() {
        return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }
    CONSOLE_SCREEN_BUFFER_INFO info() const {
        CONSOLE_SCREEN_BUFFER_INFO result = {};
        GetConsoleScreenBufferInfo(output, &result);
        return result;
    }
};

TEST(Win32Console, ColorsSetTheAttribute) {
    OwnConsole console;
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
        EXPECT_EQ(c.attribute, console.info().wAttributes);
    }
}

TEST(Win32Console, CursorMovesAndWidth) {
    OwnConsole console;
    ASSERT_TRUE(SetConsoleCursorPosition(console.output, COORD{3, 5}));
    os_move_console_cursor(-5, 2);
    EXPECT_EQ(0, console.info().dwCursorPosition.X) << "not left of the first column";
    EXPECT_EQ(7, console.info().dwCursorPosition.Y);
    os_move_console_cursor(4, -1);
    EXPECT_EQ(4, console.info().dwCursorPosition.X);
    EXPECT_EQ(6, console.info().dwCursorPosition.Y);

    CONSOLE_SCREEN_BUFFER_INFO info = console.info();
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

TEST(Win32Console, KeysAreReadOneEventAtATime) {
    OwnConsole console;
    INPUT_RECORD focus = {};
    focus.EventType = FOCUS_EVENT;
    focus.Event.FocusEvent.bSetFocus = TRUE;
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
    for (const Case &c : cases) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(console.input, &c.record, 1, &written)) << c.what;
        EXPECT_EQ(c.expected, os_read_console_key()) << c.what;
    }
}

TEST(Win32Console, WindowFollowsTheOperations) {
    OwnConsole console;
    HWND window = GetConsoleWindow();
    if (!window) {
        // A console without a window of its own: nothing to place.
        Rect rect = os_get_console_rect();
        EXPECT_EQ(0, rect.w);
        EXPECT_FALSE(os_move_console(40, 30));
        return;
    }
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
    EXPECT_TRUE(os_set_console_height(rect.h + 20));
    Rect taller = os_get_console_rect();
    EXPECT_EQ(40, taller.x);
    EXPECT_EQ(rect.w, taller.w);
    EXPECT_EQ(rect.h + 20, taller.h);
}

} // namespace
