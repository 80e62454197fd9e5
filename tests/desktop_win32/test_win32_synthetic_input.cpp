// Synthetic input and window operations on Win32, checked by what a real
// window of ours receives and by the window's state read back from the
// system. The typed table needs the Swedish layout on the display, which the
// test session sets before the test programs start.
#include "desktop_fixture.h"

#include "os/os_input.h"

#include <string>
#include <vector>

namespace {

struct Win32InputTest : Win32WindowFixture {
    // A window in front with the keyboard focus and the pointer inside it.
    Window *open_in_front(i32 width, i32 height) {
        Window *window = open_quiet(width, height);
        if (!window) return nullptr;
        HWND handle = win32_window_handle(window);
        SetForegroundWindow(handle);
        SetFocus(handle);
        EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == handle && GetFocus() == handle; }));
        SetCursorPos(window->client_x + 20, window->client_y + 20);
        drain_messages();
        recorded_events.clear();
        return window;
    }
};

std::string typed_text() {
    std::string text;
    for (const Event &event : recorded_events_of(EVENT_TEXT)) text += (char)event.text.code;
    return text;
}

// The keyboard records the system takes, as a low-level hook sees them:
// "+41" is key 0x41 down, "-41" up.
std::string injected_keys;

LRESULT CALLBACK record_injected_key(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT *key = (const KBDLLHOOKSTRUCT *)data;
        char text[16];
        bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
        snprintf(text, sizeof(text), "%s%s%X", injected_keys.empty() ? "" : " ", up ? "-" : "+",
                 (unsigned)key->vkCode);
        injected_keys += text;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

TEST_F(Win32InputTest, TypingSendsTheRecordsInTheirOrder) {
    ASSERT_NE(nullptr, open_in_front(200, 100));
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, record_injected_key, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(nullptr, hook);
    struct {
        const char *text;
        const char *keys;
    } cases[] = {
        {"Ab1", "+10 +41 -41 -10 +42 -42 +31 -31"},
        {"AB", "+10 +41 -41 +42 -42 -10"},
        {"@", "+11 +12 +32 -32 -11 -12"},
        {"~", "+11 +12 +BA -BA +20 -20 -11 -12"},
        {"\r", ""},
        {"\n", "+D -D"},
    };
    for (const auto &c : cases) {
        injected_keys.clear();
        os_type_text(c.text);
        // The hook is called from our own message loop.
        for (int i = 0; i < 50; i++) {
            drain_messages();
            Sleep(2);
        }
        // Left and right modifiers are reported by the side the system gives them.
        std::string keys = injected_keys;
        for (const char *side : {"A0", "A2", "A4"}) {
            std::string generic = side[1] == '0' ? "10" : side[1] == '2' ? "11" : "12";
            for (size_t at; (at = keys.find(side)) != std::string::npos;) keys.replace(at, 2, generic);
        }
        EXPECT_EQ(c.keys, keys) << "text \"" << c.text << "\"";
    }
    UnhookWindowsHookEx(hook);
}

// NOTE: Wine drops the characters of Control with Alt (it takes only its
// right Alt for AltGr) and does not join a dead key with the Space after it,
// so the text check leaves out the bytes typed with AltGr or a dead key;
// their records are checked above.
TEST_F(Win32InputTest, TypedTableArrivesAsText) {
    ASSERT_NE(nullptr, open_in_front(200, 100));
    std::string table;
    for (int byte = 1; byte < 128; byte++) {
        TypingKey key = typing_table_key((u8)byte);
        if (key.key && !(key.flags & (TYPING_ALTGR | TYPING_SPACE_AFTER))) table += (char)byte;
    }
    os_type_text(table.c_str());
    EXPECT_TRUE(pump_until([&] { return typed_text().size() >= table.size(); })) << typed_text();
    drain_messages();
    EXPECT_EQ(table, typed_text());
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) EXPECT_FALSE(GetKeyState(key) & 0x8000) << key;
}

TEST_F(Win32InputTest, PressedKeysArriveAsThoseKeys) {
    ASSERT_NE(nullptr, open_in_front(200, 100));
    const u16 keys[] = {KEY_TAB, KEY_ENTER, KEY_SHIFT, KEY_CONTROL, KEY_ESCAPE, KEY_SPACE, KEY_END,
                        KEY_LEFT, KEY_DELETE, '0', 'A', 'Z', KEY_NUMPAD_0 + 5, KEY_EQUALS, KEY_SLASH, 226};
    for (u16 key : keys) {
        recorded_events.clear();
        os_press_key(key);
        os_release_key(key);
        EXPECT_TRUE(pump_until([] { return recorded_events_of(EVENT_KEY).size() >= 2; })) << key;
        drain_messages();
        std::vector<Event> presses = recorded_events_of(EVENT_KEY);
        ASSERT_EQ(2u, presses.size()) << "key " << key;
        EXPECT_EQ(key, presses[0].key.key);
        EXPECT_EQ(1, presses[0].key.down);
        EXPECT_EQ(key, presses[1].key.key);
        EXPECT_EQ(0, presses[1].key.down);
    }
    recorded_events.clear();
    for (u16 key : {KEY_BACKSPACE, KEY_F1, KEY_MULTIPLY, KEY_DIVIDE}) {
        os_press_key(key);
        os_release_key(key);
    }
    Sleep(100);
    drain_messages();
    EXPECT_TRUE(recorded_events_of(EVENT_KEY).empty());
}

TEST_F(Win32InputTest, MouseMovesAndButtons) {
    Window *window = open_in_front(300, 200);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1, os_move_mouse_to(32768, 32768));
    drain_messages();
    i32 x, y;
    os_get_cursor_position(&x, &y);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) / 2, x);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN) / 2, y);

    SetCursorPos(window->client_x + 30, window->client_y + 40);
    drain_messages();
    recorded_events.clear();
    os_press_mouse_button(MOUSE_BUTTON_LEFT);
    EXPECT_TRUE(pump_until([] { return !recorded_events_of(EVENT_MOUSE_BUTTON).empty(); }));
    EXPECT_TRUE(os_is_mouse_button_down(MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(os_is_mouse_button_down(MOUSE_BUTTON_RIGHT));
    os_release_mouse_button(MOUSE_BUTTON_LEFT);
    os_press_mouse_button(263); // not a button: nothing is sent
    EXPECT_TRUE(pump_until([] { return recorded_events_of(EVENT_MOUSE_BUTTON).size() >= 2; }));
    drain_messages();
    EXPECT_FALSE(os_is_mouse_button_down(MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(os_is_mouse_button_down(263));
    std::vector<Event> buttons = recorded_events_of(EVENT_MOUSE_BUTTON);
    ASSERT_EQ(2u, buttons.size());
    EXPECT_EQ(MOUSE_BUTTON_LEFT, buttons[0].mouse_button.button);
    EXPECT_EQ(1, buttons[0].mouse_button.clicks);
    EXPECT_EQ(window->client_x + 30, buttons[0].mouse_button.x);
    EXPECT_EQ(window->client_y + 40, buttons[0].mouse_button.y);
    EXPECT_EQ(0, buttons[1].mouse_button.clicks);
}

TEST_F(Win32InputTest, RawMouseRegistrationFollowsTheBits) {
    Window *window = open_in_front(100, 100);
    ASSERT_NE(nullptr, window);
    auto registered_target = [] {
        RAWINPUTDEVICE devices[4];
        UINT count = 4;
        UINT got = GetRegisteredRawInputDevices(devices, &count, sizeof(RAWINPUTDEVICE));
        for (UINT i = 0; i < got && got != (UINT)-1; i++) {
            if (devices[i].usUsagePage == 1 && devices[i].usUsage == 2) return devices[i].hwndTarget;
        }
        return (HWND) nullptr;
    };
    os_enable_raw_mouse(window);
    EXPECT_EQ(RAW_MOUSE_WANTED | RAW_MOUSE_ACTIVE | RAW_MOUSE_REGISTERED, window->raw_mouse);
    EXPECT_EQ(win32_window_handle(window), registered_target());
    os_disable_raw_mouse(window);
    EXPECT_EQ(0, window->raw_mouse);
    EXPECT_EQ(nullptr, registered_target());
}

TEST_F(Win32InputTest, CursorDisplayCount) {
    EXPECT_EQ(-1, os_hide_cursor());
    EXPECT_EQ(-2, os_hide_cursor());
    EXPECT_EQ(-3, os_hide_cursor());
    EXPECT_EQ(0, os_show_cursor());
    EXPECT_EQ(1, os_show_cursor());
    EXPECT_EQ(-1, os_hide_cursor());
    EXPECT_EQ(0, os_show_cursor());
}

TEST_F(Win32InputTest, MinimiseRestoreHideShowFocus) {
    Window *first = open_in_front(200, 150);
    Window *second = open_in_front(200, 150);
    ASSERT_TRUE(first && second);
    HWND handle = win32_window_handle(first);
    os_minimize_window(first);
    EXPECT_TRUE(pump_until([&] { return IsIconic(handle) != 0; }));
    EXPECT_TRUE(pump_until([&] { return first->client_width == 0; }));
    os_restore_window(first);
    EXPECT_TRUE(pump_until([&] { return !IsIconic(handle) && first->client_width == 200; }));
    os_hide_window(first);
    EXPECT_FALSE(IsWindowVisible(handle));
    os_show_window(first);
    EXPECT_TRUE(IsWindowVisible(handle));
    os_focus_window(second);
    EXPECT_TRUE(pump_until([&] { return GetFocus() == win32_window_handle(second); }));
    os_focus_window(first);
    EXPECT_TRUE(pump_until([&] {
        return GetForegroundWindow() == handle && (first->flags & WINDOW_FOCUSED) &&
               !(second->flags & WINDOW_FOCUSED);
    }));
    os_flash_window(second);
    drain_messages();
}

TEST_F(Win32InputTest, DestroyClosesOnce) {
    Window *window = open_quiet(200, 150, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    HWND handle = win32_window_handle(window);
    testing::internal::CaptureStdout();
    os_destroy_window(window);
    os_destroy_window(window);
    drain_messages();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, recorded_events_of(EVENT_WINDOW_CLOSED).size());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(window->flags & WINDOW_OPEN);
    EXPECT_EQ(0, window_list.count);
}

TEST_F(Win32InputTest, MovesAndResizesGiveTheAskedRectangles) {
    Window *window = open_quiet(300, 200);
    ASSERT_NE(nullptr, window);
    i32 frame_width = window->outer_width - window->client_width;
    i32 frame_height = window->outer_height - window->client_height;
    auto outer_is = [&](i32 x, i32 y, i32 w, i32 h) {
        drain_messages();
        RECT r;
        GetWindowRect(win32_window_handle(window), &r);
        return r.left == x && r.top == y && r.right - r.left == w && r.bottom - r.top == h;
    };
    auto client_is = [&](i32 x, i32 y, i32 w, i32 h) {
        drain_messages();
        return window->client_x == x && window->client_y == y && window->client_width == w &&
               window->client_height == h;
    };
    os_set_window_rect(window, 40, 50, 400, 300);
    EXPECT_TRUE(outer_is(40, 50, 400, 300));
    os_set_window_client_rect(window, 100, 120, 320, 240);
    EXPECT_TRUE(client_is(100, 120, 320, 240));
    os_move_window(window, 60, 70);
    EXPECT_TRUE(outer_is(60, 70, 320 + frame_width, 240 + frame_height));
    os_move_window_client(window, 200, 210);
    EXPECT_TRUE(client_is(200, 210, 320, 240));
    os_resize_window_client(window, 500, 360);
    drain_messages();
    EXPECT_EQ(500, window->client_width);
    EXPECT_EQ(360, window->client_height);
    os_resize_window(window, 450, 350);
    drain_messages();
    EXPECT_EQ(450, window->outer_width);
    EXPECT_EQ(350, window->outer_height);
}

} // namespace
