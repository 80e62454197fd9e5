// Synthetic input on Win32: the cursor and button state read back, and mouse
// and keyboard records sent one per SendInput call.
#include "os/os_input.h"

#include "os/win32/win32_private.h"

// Mouse record flags: press, release, relative move, move to absolute coordinates.
enum : DWORD {
    MOUSE_FLAG_MOVE = 0x0001,
    MOUSE_FLAG_MOVE_ABSOLUTE = 0x8001,
};

static int win32_send_mouse(DWORD flags, LONG dx, LONG dy) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    return (int)SendInput(1, &input, sizeof(INPUT));
}

static void win32_send_key(u16 key, bool down) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(INPUT));
}

void os_get_cursor_position(i32 *x, i32 *y) {
    POINT cursor = {-1, -1};
    GetCursorPos(&cursor);
    *x = cursor.x;
    *y = cursor.y;
}

bool os_is_mouse_button_down(u16 button) {
    int key;
    switch (button) {
    case MOUSE_BUTTON_LEFT: key = VK_LBUTTON; break;
    case MOUSE_BUTTON_MIDDLE: key = VK_MBUTTON; break;
    case MOUSE_BUTTON_RIGHT: key = VK_RBUTTON; break;
    default: return true;
    }
    return (GetKeyState(key) & 0xFF00) != 0;
}

// The press (or release) flag of a button; 0 for other codes.
static DWORD win32_button_flag(u16 button, bool down) {
    switch (button) {
    case MOUSE_BUTTON_LEFT: return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case MOUSE_BUTTON_MIDDLE: return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    case MOUSE_BUTTON_RIGHT: return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    default: return 0;
    }
}

void os_press_mouse_button(u16 button) {
    DWORD flag = win32_button_flag(button, true);
    if (flag) win32_send_mouse(flag, 0, 0);
}

void os_release_mouse_button(u16 button) {
    DWORD flag = win32_button_flag(button, false);
    if (flag) win32_send_mouse(flag, 0, 0);
}

int os_move_mouse_by(i32 dx, i32 dy) {
    return win32_send_mouse(MOUSE_FLAG_MOVE, dx, dy);
}

int os_move_mouse_to(i32 x, i32 y) {
    return win32_send_mouse(MOUSE_FLAG_MOVE_ABSOLUTE, x, y);
}

void os_press_key(u16 key) {
    if (synthetic_key_accepted(key)) win32_send_key(key, true);
}

void os_release_key(u16 key) {
    if (synthetic_key_accepted(key)) win32_send_key(key, false);
}

static TypingKey win32_typing_lookup(u8 byte, void *) {
    return typing_table_key(byte);
}

// AltGr is Control and Alt held together: down in that order, and up in it too.
static void win32_typing_send(TypingStroke stroke, void *) {
    switch (stroke.kind) {
    case STROKE_SHIFT: win32_send_key(KEY_SHIFT, stroke.down); break;
    case STROKE_ALTGR:
        win32_send_key(KEY_CONTROL, stroke.down);
        win32_send_key(KEY_ALT, stroke.down);
        break;
    case STROKE_KEY: win32_send_key(stroke.key, stroke.down); break;
    case STROKE_SPACE: win32_send_key(KEY_SPACE, stroke.down); break;
    }
}

void os_type_text(const char *text) {
    typing_plan(text, win32_typing_lookup, win32_typing_send, nullptr);
}
