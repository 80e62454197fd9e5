// The Win32 console: text attributes, the console window, key input, the
// cursor and the width.
#include "os/os_console.h"

#include <windows.h>

// Wraps the Win32 console API in independent calls that look up the standard handle or console
// window anew, so no order is needed between them. Moving, resizing and flashing go through the
// window; attributes, keys, cursor and width go through the standard handles. Without a console
// window the rectangle is all zeros.
bool os_set_console_attribute(u16 attribute) {
    return SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attribute) != 0;
}

// The console window and its outer rectangle; zero without a console.
static HWND win32_console_window(RECT *rect) {
    *rect = RECT{};
    HWND window = GetConsoleWindow();
    if (window) GetWindowRect(window, rect);
    return window;
}

bool os_move_console(int x, int y) {
    RECT rect;
    HWND window = win32_console_window(&rect);
    return MoveWindow(window, x, y, rect.right - rect.left, rect.bottom - rect.top, FALSE) != 0;
}

bool os_set_console_height(int height) {
    RECT rect;
    HWND window = win32_console_window(&rect);
    return MoveWindow(window, rect.left, rect.top, rect.right - rect.left, height, FALSE) != 0;
}

Rect os_get_console_rect() {
    RECT rect;
    win32_console_window(&rect);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool os_flash_console() {
    RECT rect;
    FLASHWINFO flash = {};
    flash.cbSize = sizeof(FLASHWINFO);
    flash.hwnd = win32_console_window(&rect);
    flash.dwFlags = FLASHW_TIMERNOFG;
    flash.uCount = 1;
    return FlashWindowEx(&flash) != 0;
}

// Blocks until one input event arrives and consumes it. Key releases and mouse events also give 0,
// as does a failed read.
i16 os_read_console_key() {
    INPUT_RECORD record = {};
    DWORD count = 0;
    if (!ReadConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &count) || count != 1) return 0;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return 0;
    // Only the low byte survives, sign-extended: U+00E9 gives 0xE9, returned as -23.
    return (i16)(i8)(record.Event.KeyEvent.uChar.UnicodeChar & 0xFF);
}

void os_move_console_cursor(int dx, int dy) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return; // no cursor to move from
    int column = info.dwCursorPosition.X + dx;
    // Only the column is clamped; a row outside the buffer makes the call below fail, leaving the
    // cursor in place.
    COORD position = {(SHORT)(column < 0 ? 0 : column), (SHORT)(info.dwCursorPosition.Y + dy)};
    SetConsoleCursorPosition(output, position);
}

int os_get_console_width() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return -1;
    // Both edges are inclusive: columns 0 to 119 give 120.
    return info.srWindow.Right - info.srWindow.Left + 1;
}
