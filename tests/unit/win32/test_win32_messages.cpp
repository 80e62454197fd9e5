// Tests of the window procedure driven by real messages: keys and text, the
// system-key rules, buttons with capture and the double-click test, the wheel,
// dropped files, focus with the raw mouse, and the move and size payloads.
#include "tests/unit/win32/win32_window_fixture.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include <string>

namespace {

// Drives a real window's procedure with made-up messages and compares the events gathered in
// recorded_events with expected values. Messages go in two ways: post queues them and pumps, so
// key presses are also translated into character messages, while SendMessageW calls the procedure
// at once and hands back its result. recorded_events keeps growing until it is cleared, so loops
// over cases clear it before each one. `window` is the program's record, whose flags and sizes are
// checked directly, and `handle` is the system's name for the same window.
struct Win32MessageTest : Win32WindowFixture {
    Window *window = nullptr;
    HWND handle = nullptr;

    void SetUp() override {
        Win32WindowFixture::SetUp();
        window = open_quiet(300, 200);
        ASSERT_NE(nullptr, window);
        handle = win32_window_handle(window);
    }

    // Posts one message and pumps until the queue is empty, as the frame loop
    // would over a few frames.
    void post(UINT message, WPARAM wparam, LPARAM lparam) {
        PostMessageW(handle, message, wparam, lparam);
        drain_messages();
    }
};

// Key message parameters: repeat count 1, the scan code, and for releases the
// previous-state and transition bits.
LPARAM key_down_lparam(UINT scan_code) { return (LPARAM)(1 | scan_code << 16); }
// Bit 30 says the key was down already: for scan code 0x13 the value goes from 0x00130001 to
// 0x40130001.
LPARAM key_repeat_lparam(UINT scan_code) { return key_down_lparam(scan_code) | 1 << 30; }
// Bits 30 and 31 together mark a release, 0xC0130001 for scan code 0x13. The 3 is unsigned because
// the shifted value does not fit a signed int.
LPARAM key_up_lparam(UINT scan_code) { return (LPARAM)(key_down_lparam(scan_code) | 3u << 30); }
// Alt held: the context bit.
LPARAM alt_lparam(LPARAM lparam) { return lparam | 1 << 29; }

struct ExpectedEvent {
    EventKind kind;
    u32 value; // key, or text code
    u8 down;
};

// Other kinds, such as focus or mouse events, are passed over, so the expected list needs only
// keys and text, in the order they were recorded.
void expect_key_and_text_events(const std::vector<ExpectedEvent> &expected) {
    std::vector<Event> seen;
    for (const Event &event : recorded_events) {
        if (event.kind == EVENT_KEY || event.kind == EVENT_KEY_REPEAT || event.kind == EVENT_TEXT) {
            seen.push_back(event);
        }
    }
    // A mismatch returns from this helper before the loop could index past the shorter list; the
    // calling test itself goes on.
    ASSERT_EQ(expected.size(), seen.size());
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(expected[i].kind, seen[i].kind) << "event " << i;
        if (seen[i].kind == EVENT_TEXT) {
            EXPECT_EQ(expected[i].value, seen[i].text.code) << "event " << i;
        } else {
            EXPECT_EQ(expected[i].value, seen[i].key.key) << "event " << i;
            EXPECT_EQ(expected[i].down, seen[i].key.down) << "event " << i;
        }
    }
}

TEST_F(Win32MessageTest, KeyDownRepeatAndUpWithTheirText) {
    const UINT scan_r = 0x13;
    post(WM_KEYDOWN, 'R', key_down_lparam(scan_r));
    post(WM_KEYDOWN, 'R', key_repeat_lparam(scan_r));
    post(WM_KEYUP, 'R', key_up_lparam(scan_r));
    // Only key messages were posted: each press or repeat is followed by its translated character,
    // lower case since no Shift is held, and the release adds no text.
    expect_key_and_text_events({
        {EVENT_KEY, 'R', 1},
        {EVENT_TEXT, 'r', 0},
        {EVENT_KEY_REPEAT, 'R', 1},
        {EVENT_TEXT, 'r', 0},
        {EVENT_KEY, 'R', 0},
    });
}

TEST_F(Win32MessageTest, EnterGivesNewlineTextAndBackspaceNone) {
    const UINT scan_enter = 0x1C, scan_backspace = 0x0E;
    post(WM_KEYDOWN, VK_RETURN, key_down_lparam(scan_enter));
    post(WM_KEYUP, VK_RETURN, key_up_lparam(scan_enter));
    post(WM_KEYDOWN, VK_BACK, key_down_lparam(scan_backspace));
    post(WM_KEYUP, VK_BACK, key_up_lparam(scan_backspace));
    // Character messages of their own: carriage return and backspace.
    post(WM_CHAR, '\r', 1);
    post(WM_CHAR, '\b', 1);
    post(WM_CHAR, 0x00E9, 1);
    // Enter's 13 becomes text 10 whether it comes from the key or from a character message of its
    // own, while 8 gives key events but no text. 0x00E9 passes unchanged.
    expect_key_and_text_events({
        {EVENT_KEY, 13, 1},
        {EVENT_TEXT, 10, 0},
        {EVENT_KEY, 13, 0},
        {EVENT_KEY, 8, 1},
        {EVENT_KEY, 8, 0},
        {EVENT_TEXT, 10, 0},
        {EVENT_TEXT, 0x00E9, 0},
    });
}

// System keys: only Alt, the arrows and (on release) Ctrl become events, and a
// lone Alt is kept from the default handler so no system menu opens.
TEST_F(Win32MessageTest, SystemKeysFollowTheirRules) {
    // The default handler asks for the menu through a system command, which
    // this hook records and stops.
    static std::vector<WPARAM> system_commands;
    // Static because a hook procedure must be a plain function pointer, which a lambda with
    // captures cannot become. The list outlives the test, so it is emptied first.
    system_commands.clear();
    HHOOK hook = SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (code == HCBT_SYSCOMMAND) {
                // The system uses the low four bits of a system command for itself, so they are
                // masked off.
                system_commands.push_back(wparam & 0xFFF0);
                // A nonzero result from a CBT hook stops the command, so no menu loop starts and
                // blocks the test.
                return 1;
            }
            return CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    const UINT scan_alt = 0x38;
    struct {
        const char *what;
        UINT message;
        WPARAM key;
        LPARAM lparam;
        bool gives_event;
        // False means the result is left unchecked, not that it must be nonzero.
        bool returns_zero;
    } cases[] = {
        {"Alt down", WM_SYSKEYDOWN, VK_MENU, alt_lparam(key_down_lparam(scan_alt)), true, true},
        {"Alt repeat", WM_SYSKEYDOWN, VK_MENU, alt_lparam(key_repeat_lparam(scan_alt)), true, true},
        {"Alt up", WM_SYSKEYUP, VK_MENU, key_up_lparam(scan_alt), true, true},
        {"Alt+Left down", WM_SYSKEYDOWN, VK_LEFT, alt_lparam(key_down_lparam(0x4B)), true, false},
        {"Alt+Down up", WM_SYSKEYUP, VK_DOWN, alt_lparam(key_up_lparam(0x50)), true, false},
        {"Ctrl up", WM_SYSKEYUP, VK_CONTROL, alt_lparam(key_up_lparam(0x1D)), true, false},
        {"Ctrl down", WM_SYSKEYDOWN, VK_CONTROL, alt_lparam(key_down_lparam(0x1D)), false, false},
        {"Alt+A down", WM_SYSKEYDOWN, 'A', alt_lparam(key_down_lparam(0x1E)), false, false},
        {"Alt+A up", WM_SYSKEYUP, 'A', alt_lparam(key_up_lparam(0x1E)), false, false},
    };
    for (auto &c : cases) {
        recorded_events.clear();
        LRESULT result = SendMessageW(handle, c.message, c.key, c.lparam);
        if (c.returns_zero) {
            EXPECT_EQ(0, result) << c.what;
        }
        std::vector<Event> keys = recorded_events_of(EVENT_KEY);
        std::vector<Event> repeats = recorded_events_of(EVENT_KEY_REPEAT);
        keys.insert(keys.end(), repeats.begin(), repeats.end());
        if (!c.gives_event) {
            EXPECT_TRUE(keys.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(1u, keys.size()) << c.what;
        // Bit 30 is set in releases too, so it means a repeat only together with a key-down
        // message: "Alt up" carries it and still must give EVENT_KEY.
        bool repeat = c.message == WM_SYSKEYDOWN && (c.lparam >> 30 & 1);
        EXPECT_EQ(repeat ? EVENT_KEY_REPEAT : EVENT_KEY, keys[0].kind) << c.what;
        EXPECT_EQ(c.key, keys[0].key.key) << c.what;
        EXPECT_EQ(c.message == WM_SYSKEYDOWN ? 1 : 0, keys[0].key.down) << c.what;
    }
    // A lone press and release, which the default handler turns into the menu.
    EXPECT_EQ(0, SendMessageW(handle, WM_SYSKEYDOWN, VK_MENU, alt_lparam(key_down_lparam(scan_alt))));
    EXPECT_EQ(0, SendMessageW(handle, WM_SYSKEYUP, VK_MENU, key_up_lparam(scan_alt)));
    UnhookWindowsHookEx(hook);
    EXPECT_TRUE(system_commands.empty()) << "a lone Alt opens no menu";
    EXPECT_TRUE(window->flags & WINDOW_OPEN);
}

TEST_F(Win32MessageTest, AltF4StillClosesTheWindow) {
    SendMessageW(handle, WM_SYSKEYDOWN, VK_F4, alt_lparam(key_down_lparam(0x3E)));
    // The default handler turns Alt+F4 into a close command, which may arrive through the queue,
    // so the queue is emptied before looking.
    drain_messages();
    EXPECT_TRUE(recorded_events_of(EVENT_KEY).empty());
    EXPECT_EQ(1u, recorded_events_of(EVENT_WINDOW_CLOSED).size());
    EXPECT_FALSE(window->flags & WINDOW_OPEN);
}

// Presses at client pixels; a row may first wait out the double-click time.
struct PressCase {
    const char *what;
    UINT down, up;
    i32 x, y;
    bool after_double_click_time;
    // Expected for the press; the release must report 0.
    u8 clicks;
};

TEST_F(Win32MessageTest, ButtonPressesCountDoubleClicks) {
    const i32 width = GetSystemMetrics(SM_CXDOUBLECLK), height = GetSystemMetrics(SM_CYDOUBLECLK);
    const UINT L = WM_LBUTTONDOWN, LU = WM_LBUTTONUP, R = WM_RBUTTONDOWN, RU = WM_RBUTTONUP;
    const UINT M = WM_MBUTTONDOWN, MU = WM_MBUTTONUP;
    // Each group begins far from the last press of its button.
    const PressCase cases[] = {
        {"first left", L, LU, 10, 10, false, 1},
        {"second left, same spot", L, LU, 10, 10, false, 2},
        {"third left", L, LU, 10, 10, false, 1},

        {"left", L, LU, 120, 10, false, 1},
        {"right between", R, RU, 120, 10, false, 1},
        {"left again", L, LU, 120, 10, false, 2},

        {"left", L, LU, 40, 100, false, 1},
        {"a double-click width to the right", L, LU, 40 + width, 100, false, 1},
        {"a double-click height below", L, LU, 40 + width, 100 + height, false, 1},
        {"one pixel less away", L, LU, 40 + width + width - 1, 100 + height, false, 2},

        {"middle", M, MU, 200, 150, false, 1},
        {"middle after the double-click time", M, MU, 200, 150, true, 1},
        {"middle in time", M, MU, 200, 150, false, 2},
    };
    // The rows depend on their order, as each press is judged against the one before it of the
    // same button. A double click uses up its pair, so three presses count 1, 2, 1; a right press
    // between two left ones does not part them. With a width of 4, x goes 40, 44, 44, 47: a
    // distance of 4 is already too far, 3 still counts.
    for (const PressCase &c : cases) {
        if (c.after_double_click_time) Sleep(GetDoubleClickTime() + 50);
        // NOTE: the pointer is shared with the other tests on this display, so
        // it is placed again for each case and the position is checked only
        // when nobody moved it meanwhile.
        POINT cursor = {window->client_x + 50, window->client_y + 60};
        SetCursorPos(cursor.x, cursor.y);
        GetCursorPos(&cursor);
        recorded_events.clear();
        // The cursor is put at one place for all rows while these points differ, so the expected
        // counts hold only if the distance is taken from the message.
        post(c.down, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(handle, GetCapture()) << c.what << ": the press captures the mouse";
        post(c.up, 0, MAKELPARAM(c.x, c.y));
        EXPECT_EQ(nullptr, GetCapture()) << c.what << ": the release frees it";

        std::vector<Event> buttons = recorded_events_of(EVENT_MOUSE_BUTTON);
        ASSERT_EQ(2u, buttons.size()) << c.what;
        u16 button = c.down == L ? MOUSE_BUTTON_LEFT
                                 : c.down == R ? MOUSE_BUTTON_RIGHT : MOUSE_BUTTON_MIDDLE;
        EXPECT_EQ(button, buttons[0].mouse_button.button) << c.what;
        EXPECT_EQ(c.clicks, buttons[0].mouse_button.clicks) << c.what;
        EXPECT_EQ(button, buttons[1].mouse_button.button) << c.what;
        EXPECT_EQ(0, buttons[1].mouse_button.clicks) << c.what;
        // The system's cursor position in screen pixels, not the message's point.
        POINT after;
        GetCursorPos(&after);
        if (after.x != cursor.x || after.y != cursor.y) continue;
        EXPECT_EQ(cursor.x, buttons[0].mouse_button.x) << c.what;
        EXPECT_EQ(cursor.y, buttons[0].mouse_button.y) << c.what;
    }
}

TEST_F(Win32MessageTest, MouseMovesCarryTheCursorPosition) {
    POINT cursor = {window->client_x + 17, window->client_y + 29};
    SetCursorPos(cursor.x, cursor.y);
    GetCursorPos(&cursor);
    for (UINT message : {WM_MOUSEMOVE, WM_NCMOUSEMOVE}) {
        recorded_events.clear();
        // An event built from the message's own point would show 1 and 2 instead of the cursor's
        // screen position.
        SendMessageW(handle, message, 0, MAKELPARAM(1, 2));
        std::vector<Event> moves = recorded_events_of(EVENT_MOUSE_MOVE);
        ASSERT_EQ(1u, moves.size()) << message;
        EXPECT_EQ(cursor.x, moves[0].mouse_move.x) << message;
        EXPECT_EQ(cursor.y, moves[0].mouse_move.y) << message;
    }
}

TEST_F(Win32MessageTest, WheelGivesWholeNotchesTowardZero) {
    struct {
        i16 units;
        i32 delta;
    } cases[] = {{120, 1}, {-120, -1}, {60, 0}, {-60, 0}, {240, 2}, {359, 2}, {-359, -2}};
    // One notch is 120 units and the rest is cut off toward zero: 359 gives 2 and -359 gives -2,
    // where rounding down would give -3.
    for (auto &c : cases) {
        recorded_events.clear();
        SendMessageW(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)c.units), 0);
        std::vector<Event> wheels = recorded_events_of(EVENT_MOUSE_WHEEL);
        // Half a notch still gives an event, with delta 0.
        ASSERT_EQ(1u, wheels.size()) << c.units;
        EXPECT_EQ(c.delta, wheels[0].mouse_wheel.delta) << c.units;
    }
}

// A drop handle as the shell makes one: a DROPFILES header, then the wide
// paths, each NUL-terminated, and one more NUL.
HDROP make_drop(POINT point, const std::vector<std::wstring> &paths) {
    // Starts at 1 for the closing NUL. The two paths of the first case have 10 and 8 units, so the
    // sum is 1 + 11 + 9 = 21.
    size_t units = 1;
    for (const std::wstring &path : paths) units += path.size() + 1;
    // GHND zeroes the block, which supplies the closing NUL that the loop does not write.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    DROPFILES *header = (DROPFILES *)GlobalLock(memory);
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fNC = FALSE;
    header->fWide = TRUE;
    wchar_t *at = (wchar_t *)(header + 1);
    for (const std::wstring &path : paths) {
        memcpy(at, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        at += path.size() + 1;
    }
    GlobalUnlock(memory);
    // The handle passes to whoever handles the drop, which has to free it; the test checks this
    // afterwards.
    return (HDROP)memory;
}

TEST_F(Win32MessageTest, DroppedFilesArriveAsOnePathList) {
    struct {
        const char *what;
        std::vector<std::wstring> paths;
        // Lengths are given because a string built from a literal alone would end at its first
        // NUL. The UTF-8 literal is split after \x9c, as the hex escape would otherwise take in
        // the "be" that follows.
        std::string bytes;
    } cases[] = {
        {"two files", {L"C:\\a\\b.txt", L"C:\\c.png"}, std::string("C:/a/b.txt\0C:/c.png\0\0", 21)},
        {"UTF-8", {L"D:\\\u00dcber\\\u540d.txt"},
         std::string("D:/\xc3\x9c" "ber/\xe5\x90\x8d.txt\0\0", 18)},
        {"a path cut to 1023 units", {std::wstring(1500, L'x')}, std::string(1023, 'x') + '\0' + '\0'},
    };
    for (auto &c : cases) {
        recorded_events.clear();
        HDROP drop = make_drop(POINT{17, 23}, c.paths);
        SendMessageW(handle, WM_DROPFILES, (WPARAM)drop, 0);
        std::vector<Event> drops = recorded_events_of(EVENT_FILES_DROPPED);
        ASSERT_EQ(1u, drops.size()) << c.what;
        EXPECT_EQ(17, drops[0].files_dropped.x) << c.what << ": client pixels";
        EXPECT_EQ(23, drops[0].files_dropped.y) << c.what;
        EXPECT_EQ((i32)c.paths.size(), drops[0].files_dropped.path_count) << c.what;
        EXPECT_EQ(c.bytes, std::string(drops[0].files_dropped.paths, c.bytes.size())) << c.what;
        // GlobalSize gives 0 for a handle that is no longer valid, which shows that the window
        // procedure freed the block.
        EXPECT_EQ(0u, GlobalSize(drop)) << c.what << ": the drop is released";
    }
}

TEST_F(Win32MessageTest, FocusChangesMoveTheRawMouseRegistration) {
    auto registered_mice = [] {
        RAWINPUTDEVICE devices[4] = {};
        UINT count = 4;
        UINT found = GetRegisteredRawInputDevices(devices, &count, sizeof(RAWINPUTDEVICE));
        std::vector<RAWINPUTDEVICE> mice;
        // The call returns (UINT)-1 on failure, and the list then stays empty.
        for (UINT i = 0; i < found && found != (UINT)-1; i++) {
            if (devices[i].usUsagePage == 1 && devices[i].usUsage == 2) mice.push_back(devices[i]);
        }
        return mice;
    };
    Window *plain = open_quiet(100, 100);
    ASSERT_NE(nullptr, plain);
    SendMessageW(win32_window_handle(plain), WM_SETFOCUS, 0, 0);
    EXPECT_EQ(0, plain->raw_mouse) << "the raw mouse was not asked for";
    EXPECT_TRUE(registered_mice().empty());

    // Set directly in the record. Losing the focus must keep this wish and drop only the other two
    // flags, so that the next focus can register again.
    window->raw_mouse = RAW_MOUSE_WANTED;
    SendMessageW(handle, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(window->flags & WINDOW_FOCUSED);
    EXPECT_EQ(RAW_MOUSE_WANTED, window->raw_mouse);
    SendMessageW(handle, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(window->flags & WINDOW_FOCUSED);
    EXPECT_EQ(RAW_MOUSE_WANTED | RAW_MOUSE_ACTIVE | RAW_MOUSE_REGISTERED, window->raw_mouse);
    std::vector<RAWINPUTDEVICE> mice = registered_mice();
    ASSERT_EQ(1u, mice.size());
    EXPECT_EQ(handle, mice[0].hwndTarget);
    EXPECT_EQ((DWORD)RIDEV_INPUTSINK, mice[0].dwFlags);

    SendMessageW(handle, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(RAW_MOUSE_WANTED, window->raw_mouse);
    EXPECT_TRUE(registered_mice().empty());

    // Closing a window that holds the registration drops it too.
    SendMessageW(handle, WM_SETFOCUS, 0, 0);
    ASSERT_EQ(1u, registered_mice().size());
    SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(registered_mice().empty());

    std::vector<Event> focus;
    for (const Event &event : recorded_events_of(EVENT_FOCUS)) {
        // The plain window got a focus message as well, which would shift the sequence.
        if (event.window == window) focus.push_back(event);
    }
    const u8 gained[] = {0, 1, 0, 1};
    // Closing may add a focus event of its own, so at least four are asked for and the first four
    // compared: lost, gained, lost, gained.
    ASSERT_LE(4u, focus.size());
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(gained[i], focus[i].focus.gained) << "focus " << i;
}

// The move message carries signed 16-bit positions, the size message unsigned
// sizes; the record and the back buffer follow the system, not the payload.
TEST_F(Win32MessageTest, MoveAndSizePayloadsAreSixteenBitValues) {
    Window *buffered = open_quiet(256, 128, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, buffered);
    struct {
        UINT message;
        // (WORD)-20 is 65516 and must be read back as -20, while a width of 40000 read as signed
        // would come out as -25536.
        WORD low, high;
        i32 x, y; // or width, height
    } cases[] = {
        {WM_MOVE, (WORD)-20, (WORD)-1, -20, -1},
        {WM_MOVE, 1000, 700, 1000, 700},
        {WM_SIZE, 40000, 3, 40000, 3},
        {WM_SIZE, 0, 0, 0, 0},
    };
    for (auto &c : cases) {
        recorded_events.clear();
        SendMessageW(win32_window_handle(buffered), c.message, 0, MAKELPARAM(c.low, c.high));
        ASSERT_EQ(1u, recorded_events.size()) << c.message;
        const Event &event = recorded_events[0];
        if (c.message == WM_MOVE) {
            EXPECT_EQ(EVENT_WINDOW_MOVED, event.kind);
            EXPECT_EQ(c.x, event.window_moved.x);
            EXPECT_EQ(c.y, event.window_moved.y);
        } else {
            EXPECT_EQ(EVENT_WINDOW_RESIZED, event.kind);
            EXPECT_EQ(c.x, event.window_resized.width);
            EXPECT_EQ(c.y, event.window_resized.height);
        }
        // Only the message was sent and the window was not resized, so its record has to stay 256
        // wide with the back buffer, even after a size of 0 by 0.
        EXPECT_EQ(256, buffered->client_width);
        EXPECT_EQ(256, buffered->back_buffer.width);
        EXPECT_EQ(128, buffered->back_buffer.height);
    }
}

} // namespace
