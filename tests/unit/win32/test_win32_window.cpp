// Tests of the Win32 windows themselves: creation, the window list, the pump,
// closing, minimising, presentation, monitors and placement.
#include "tests/unit/win32/win32_window_fixture.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// These tests drive real windows through the os_ calls and check the layer's Window record against
// what Win32 reports for the same handle. A test opens a window through the fixture, acts on it by
// a call or a message, pumps where the change arrives later, then reads the record, window_list
// and recorded_events. Those globals are shared: the fixture clears the events before a test and
// closes the windows after it, which is why tests can assert absolute counts. open_quiet also
// drops the start-up events, so what is recorded afterwards comes from the action under test.
struct Win32WindowTest : Win32WindowFixture {};

// GetClientRect gives a rectangle whose corner is 0,0. Mapping it as two points to the null
// window, meaning the screen, shifts both corners: an 840 x 600 client area whose corner is at
// 108,131 becomes 108,131,948,731. Right and bottom lie one past the last pixel.
RECT client_rect_on_screen(HWND handle) {
    RECT client;
    GetClientRect(handle, &client);
    MapWindowPoints(handle, nullptr, (POINT *)&client, 2);
    return client;
}

TEST_F(Win32WindowTest, OpensWithTheClientSizeAskedFor) {
    Window *window = open(840, 600);
    ASSERT_NE(nullptr, window);
    HWND handle = win32_window_handle(window);
    // An exact comparison, so a further flag would fail it. Nothing has been pumped yet: the focus
    // must be in the record by the time the open call returns.
    EXPECT_EQ(WINDOW_OPEN | WINDOW_FOCUSED, window->flags);
    EXPECT_EQ(840, window->client_width);
    EXPECT_EQ(600, window->client_height);
    EXPECT_GT(window->outer_width, window->client_width) << "the frame surrounds the client area";
    EXPECT_GT(window->outer_height, window->client_height) << "and the caption";

    RECT client = client_rect_on_screen(handle), outer;
    GetWindowRect(handle, &outer);
    EXPECT_EQ(840, client.right - client.left);
    EXPECT_EQ(600, client.bottom - client.top);
    EXPECT_EQ(client.left, window->client_x);
    EXPECT_EQ(client.top, window->client_y);
    EXPECT_EQ(outer.left, window->outer_x);
    EXPECT_EQ(outer.top, window->outer_y);
    EXPECT_EQ(outer.right - outer.left, window->outer_width);
    EXPECT_EQ(outer.bottom - outer.top, window->outer_height);

    // WS_OVERLAPPEDWINDOW is several bits together. Masking and then comparing requires all of
    // them, while other bits such as WS_VISIBLE may be set as well.
    EXPECT_EQ((LONG)WS_OVERLAPPEDWINDOW, GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_TRUE(GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    wchar_t class_name[64] = {};
    GetClassNameW(handle, class_name, 64);
    EXPECT_EQ(std::wstring(L"qel_sharedWindowClass"), class_name);
    EXPECT_EQ((DWORD)(CS_OWNDC | CS_HREDRAW | CS_VREDRAW), GetClassLongW(handle, GCL_STYLE));
    // With CS_OWNDC, GetDC hands back the same context for the window's whole life, which is why
    // the handles can be compared and no release is needed here.
    EXPECT_EQ(window->device_context, GetDC(handle)) << "the window's own device context";
    ASSERT_EQ(1, window_list.count);
    EXPECT_EQ(window, window_list.windows[0]);
    EXPECT_EQ(nullptr, window->back_buffer.pixels) << "no back buffer asked for";
}

TEST_F(Win32WindowTest, PopupIsOneHundredSquareAtTheOrigin) {
    // The size asked for differs from the 100 x 100 expected below, which shows that a popup does
    // not take its size from the arguments. Having no frame, its outer and client areas coincide.
    Window *popup = open(640, 480, WINDOW_POPUP);
    ASSERT_NE(nullptr, popup);
    RECT outer;
    GetWindowRect(win32_window_handle(popup), &outer);
    EXPECT_EQ(0, outer.left);
    EXPECT_EQ(0, outer.top);
    EXPECT_EQ(100, outer.right);
    EXPECT_EQ(100, outer.bottom);
    EXPECT_EQ(0, popup->client_x);
    EXPECT_EQ(0, popup->client_y);
    EXPECT_EQ(100, popup->client_width);
    EXPECT_EQ(100, popup->client_height);
    EXPECT_EQ(100, popup->outer_width);
}

// Sizes no screen holds, a float NaN's bits among them, open as the system
// limits them: within its largest tracking size.
TEST_F(Win32WindowTest, ASizeBeyondTheScreenIsLimitedByTheSystem) {
    // Width alone, height alone, then both are too large. 0x7fc00000 is 2143289344, which leaves
    // 4194303 below the largest 32-bit signed value, so adding a frame's few pixels does not
    // overflow.
    const struct {
        i32 width, height;
    } cases[] = {{65536, 600}, {840, 131072}, {0x7fc00000, 0x7fc00000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Window *window = open(c.width, c.height);
        ASSERT_NE(nullptr, window);
        RECT client;
        GetClientRect(win32_window_handle(window), &client);
        // The client rectangle starts at 0,0, so right and bottom are its size. The record must
        // hold what the system granted and not what was asked for.
        EXPECT_EQ(client.right, window->client_width);
        EXPECT_EQ(client.bottom, window->client_height);
        // The lower bound tells a limited size from a wrapped one: 65536 and 131072 both become 0
        // when cut to 16 bits.
        EXPECT_GE(window->client_width, 100);
        EXPECT_GE(window->client_height, 100);
        EXPECT_LE(window->outer_width, GetSystemMetrics(SM_CXMAXTRACK));
        EXPECT_LE(window->outer_height, GetSystemMetrics(SM_CYMAXTRACK));
    }
}

// The caption as the system's 8-bit code page reads the bytes.
std::wstring caption_of_bytes(const char *bytes) {
    // The length -1 converts up to and including the terminator, and 128 counts wide characters.
    // Because the expectation goes through CP_ACP too, the cases with bytes above 0x7f hold under
    // whichever code page the machine uses.
    wchar_t wide[128] = {};
    MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, 128);
    return wide;
}

// The title reaches the caption as 8-bit text whatever its length: odd and
// even lengths end differently when the bytes are also read as 16-bit text.
TEST_F(Win32WindowTest, CaptionShowsTheTitleBytes) {
    // An empty title falls back to "Window". The other titles are 1, 2, 25, 4 and 5 bytes long, so
    // both odd and even lengths occur, with and without bytes above 0x7f.
    struct {
        Str title;
        const char *caption;
    } cases[] = {
        {Str{}, "Window"},
        {STR_LIT("A"), "A"},
        {STR_LIT("Ab"), "Ab"},
        {STR_LIT("Tarvish Solitaire  |  0.8"), "Tarvish Solitaire  |  0.8"},
        {STR_LIT("Caf\xe9"), "Caf\xe9"},
        {STR_LIT("Caf\xc3\xa9"), "Caf\xc3\xa9"},
    };
    for (auto &c : cases) {
        Window *window = os_open_window(200, 100, c.title, WINDOW_HIDDEN);
        ASSERT_NE(nullptr, window) << c.caption;
        // The stored caption itself: reading it through a message would go
        // through the procedure and the 8-bit default handler once more.
        wchar_t caption[128] = {};
        InternalGetWindowText(win32_window_handle(window), caption, 128);
        EXPECT_EQ(caption_of_bytes(c.caption), caption) << c.caption;
    }
}

// The list holds pointers, so growing from 4 to 8 entries must keep both their order and the
// addresses callers already hold. The first window's back buffer is read after the growth to show
// that its record survived.
TEST_F(Win32WindowTest, FifthWindowDoublesTheList) {
    Window *windows[5];
    for (int i = 0; i < 4; i++) windows[i] = open(120, 80, WINDOW_HIDDEN | WINDOW_BACK_BUFFER);
    EXPECT_EQ(4, window_list.count);
    EXPECT_EQ(4, window_list.capacity);
    windows[4] = open(120, 80, WINDOW_HIDDEN);
    EXPECT_EQ(5, window_list.count);
    EXPECT_EQ(8, window_list.capacity);
    for (int i = 0; i < 5; i++) EXPECT_EQ(windows[i], window_list.windows[i]) << "entry " << i;
    EXPECT_EQ(120, windows[0]->back_buffer.width);
    EXPECT_EQ(80, windows[0]->back_buffer.height);
    // 120 x 80 pixels of 4 bytes take 38400 bytes; the expected capacity is the next power of two.
    EXPECT_EQ(65536, windows[0]->back_buffer.capacity);
}

TEST_F(Win32WindowTest, PumpHandlesOneMessagePerCall) {
    // Hidden, so that no late news of the desktop's own reaches the queue.
    Window *window = open_quiet(100, 100, WINDOW_HIDDEN);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0, os_pump_messages()) << "an empty queue";
    // Posted messages wait in the queue until a pump takes them, whereas sent ones would reach the
    // procedure at once. Key releases also bring no WM_CHAR of their own that would upset the
    // count.
    for (int i = 0; i < 3; i++) PostMessageW(win32_window_handle(window), WM_KEYUP, 'A' + i, 0);
    for (size_t handled = 1; handled <= 3; handled++) {
        EXPECT_EQ(1, os_pump_messages());
        // The count is checked after each pump, so a call that took two messages, or delivered an
        // event late, fails at that step.
        EXPECT_EQ(handled, recorded_events_of(EVENT_KEY).size());
    }
    EXPECT_EQ(0, os_pump_messages());
}

// However the close starts, it runs once: one EVENT_WINDOW_CLOSED, the native
// window gone, the record kept with WINDOW_OPEN clear and no back buffer.
TEST_F(Win32WindowTest, EveryCloseMessageClosesExactlyOnce) {
    struct {
        const char *how;
        UINT message; // 0: DestroyWindow from outside
    } cases[] = {
        {"WM_CLOSE", WM_CLOSE},
        {"WM_DESTROY", WM_DESTROY},
        {"WM_QUIT", WM_QUIT},
        {"WM_NCDESTROY", WM_NCDESTROY},
        {"DestroyWindow", 0},
    };
    for (auto &c : cases) {
        Window *window = open_quiet(320, 200, WINDOW_BACK_BUFFER);
        ASSERT_NE(nullptr, window) << c.how;
        HWND handle = win32_window_handle(window);
        // Anything printed while closing fails the case, since the captured text must be empty.
        testing::internal::CaptureStdout();
        // SendMessageW runs the window procedure before it returns, so even WM_QUIT arrives there
        // as an ordinary message and not as the queue's end. DestroyWindow in turn sends
        // WM_DESTROY and WM_NCDESTROY, so one close can meet several of these messages and must
        // still report itself once.
        if (c.message) {
            SendMessageW(handle, c.message, 0, 0);
        } else {
            DestroyWindow(handle);
        }
        // Messages left over from the close are handled before counting, so a second
        // EVENT_WINDOW_CLOSED from one of them would be seen.
        drain_messages();
        // Text still in the stdio buffer has to be written out before the capture ends, or it
        // would escape this case's check.
        fflush(stdout);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.how << ": no failed release";

        std::vector<Event> closed = recorded_events_of(EVENT_WINDOW_CLOSED);
        ASSERT_EQ(1u, closed.size()) << c.how;
        EXPECT_EQ(window, closed[0].window) << c.how;
        EXPECT_EQ(EVENT_WINDOW_CLOSED, recorded_events.back().kind) << c.how << ": the last event";
        EXPECT_FALSE(IsWindow(handle)) << c.how;
        EXPECT_EQ(0, window->flags & (WINDOW_OPEN | WINDOW_BACK_BUFFER)) << c.how;
        EXPECT_EQ(0, window->back_buffer.width) << c.how;
        EXPECT_EQ(0, window->back_buffer.height) << c.how;
        EXPECT_EQ(nullptr, window->back_buffer.pixels) << c.how;
        EXPECT_EQ(0, window->back_buffer.capacity) << c.how;
        EXPECT_EQ(0, window_list.count) << c.how;
        EXPECT_EQ(handle, window->handle) << c.how << ": the record keeps its handle";
        os_present(window); // a closed window presents nothing
        recorded_events.clear();
    }
}

TEST_F(Win32WindowTest, MinimisedWindowReportsAnEmptyClientArea) {
    Window *window = open_quiet(320, 240, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    HWND handle = win32_window_handle(window);
    // The desktop answers a change of state in its own time.
    ShowWindow(handle, SW_MINIMIZE);
    // Waiting on the record, not on a number of messages, allows for however many the desktop
    // sends. Several resizes may be recorded on the way, so the checks look at the last one.
    ASSERT_TRUE(pump_until([window] { return window->client_width == 0; }));
    std::vector<Event> resizes = recorded_events_of(EVENT_WINDOW_RESIZED);
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(0, resizes.back().window_resized.width);
    EXPECT_EQ(0, resizes.back().window_resized.height);
    EXPECT_EQ(0, window->client_width);
    EXPECT_EQ(0, window->client_height);
    EXPECT_EQ(0, window->back_buffer.width);
    EXPECT_EQ(0, window->back_buffer.height);
    // 320 x 240 pixels of 4 bytes take 307200 bytes, and the next power of two is 524288.
    // Minimising sets the dimensions to 0 but keeps this storage for the restore.
    EXPECT_EQ(524288, window->back_buffer.capacity) << "storage never shrinks";
    os_present(window); // nothing to show, nothing to fail

    // Without this, the resize to 0 x 0 would still be in the list and could stand in for a
    // missing restore event.
    recorded_events.clear();
    ShowWindow(handle, SW_RESTORE);
    ASSERT_TRUE(pump_until([window] { return window->client_width == 320; }));
    resizes = recorded_events_of(EVENT_WINDOW_RESIZED);
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(320, resizes.back().window_resized.width);
    EXPECT_EQ(240, resizes.back().window_resized.height);
    EXPECT_EQ(320, window->back_buffer.width);
    EXPECT_EQ(240, window->back_buffer.height);
}

// The window's pixels read back through a 32-bit top-down DIB section.
std::vector<u32> read_client_pixels(Window *window, i32 width, i32 height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, so pixel x,y is at y * width + x, as in the back
    // buffer. Rows of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC memory = CreateCompatibleDC((HDC)window->device_context);
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, (HDC)window->device_context, 0, 0, SRCCOPY);
    // GDI may batch drawing calls. The flush makes sure the blit has finished before the section's
    // memory is read directly.
    GdiFlush();
    // The bits belong to the section and go with it, so they are copied out before it is deleted.
    std::vector<u32> pixels((u32 *)bits, (u32 *)bits + width * height);
    // A bitmap cannot be deleted while selected into a context, so the earlier one goes back
    // first.
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    return pixels;
}

TEST_F(Win32WindowTest, PresentShowsTheBackBufferExactly) {
    // Without a frame: framed windows have a smallest width.
    Window *window = open_quiet(61, 47, WINDOW_BORDERLESS | WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    Bitmap *buffer = &window->back_buffer;
    ASSERT_EQ(61, buffer->width);
    ASSERT_EQ(47, buffer->height);
    // Alpha bytes vary: presentation ignores them.
    for (i32 y = 0; y < buffer->height; y++) {
        for (i32 x = 0; x < buffer->width; x++) {
            // Red depends on x alone and green on y alone, so no two pixels share a colour and a
            // shifted, mirrored or mis-strided picture cannot match. The largest values, 180 for
            // red and 230 for green, fit a byte; alpha can pass 255 and loses its upper bits in
            // the shift. Pixel 10,3 becomes 0x491e0f09.
            buffer->pixels[y * buffer->width + x] =
                (u32)(x * 7 + y) << 24 | (u32)(x * 3) << 16 | (u32)(y * 5) << 8 | (u32)(x ^ y);
        }
    }
    os_present(window);
    std::vector<u32> shown = read_client_pixels(window, buffer->width, buffer->height);
    int wrong = 0;
    for (i32 y = 0; y < buffer->height; y++) {
        for (i32 x = 0; x < buffer->width; x++) {
            u32 expected = buffer->pixels[y * buffer->width + x] & 0xffffff;
            u32 actual = shown[(size_t)(y * buffer->width + x)] & 0xffffff;
            // The count rises for each mismatch, but the first five alone are described, so a
            // wholly wrong picture does not flood the log.
            if (expected != actual && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": expected 0x" << std::hex
                              << expected << ", got 0x" << actual;
            }
        }
    }
    EXPECT_EQ(0, wrong);
}

TEST_F(Win32WindowTest, MonitorsComeFromTheSystemWithTheRefreshRateFallback) {
    // The fixture does not reset this list. Emptying it here makes the result independent of tests
    // that ran earlier in the process.
    os_free(monitor_list.monitors);
    monitor_list = MonitorList{};
    i32 count = 0;
    Monitor *list = nullptr;
    testing::internal::CaptureStdout();
    os_enumerate_monitors(&count, &list);
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();

    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), count);
    EXPECT_EQ(monitor_list.monitors, list);
    EXPECT_EQ(list, os_get_monitors()) << "no second enumeration";
    EXPECT_EQ(count, monitor_list.count);
    std::string warnings;
    for (i32 i = 0; i < count; i++) {
        const Monitor &monitor = list[i];
        MONITORINFOEXW info = {};
        // The size tells GetMonitorInfoW that the longer structure was passed, the one with the
        // device name that EnumDisplaySettingsW needs below.
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetMonitorInfoW((HMONITOR)monitor.handle, &info));
        EXPECT_EQ(info.rcMonitor.left, monitor.x);
        EXPECT_EQ(info.rcMonitor.top, monitor.y);
        // Edges can be negative, so the width is a difference: a monitor left of the primary one
        // may run from -1920 to 0 and is 1920 wide.
        EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, monitor.width);
        EXPECT_EQ(info.rcMonitor.bottom - info.rcMonitor.top, monitor.height);
        EXPECT_EQ(info.rcWork.left, monitor.work_x);
        EXPECT_EQ(info.rcWork.top, monitor.work_y);
        EXPECT_EQ(info.rcWork.right - info.rcWork.left, monitor.work_width);
        EXPECT_EQ(info.rcWork.bottom - info.rcWork.top, monitor.work_height);
        EXPECT_EQ((info.dwFlags & MONITORINFOF_PRIMARY) ? MONITOR_PRIMARY : 0, monitor.flags);
        ASSERT_NE(nullptr, monitor.name.data);
        // The prefix is 11 characters long; the display number after it varies and is not
        // compared.
        EXPECT_EQ(0, strncmp(monitor.name.data, "\\\\.\\DISPLAY", 11)) << monitor.name.data;

        // NOTE: Wine reports the display frequency of a virtual X screen as 0;
        // real Windows reports the rate, which is then kept as it is.
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode);
        // Win32 uses 0 and 1 for the hardware's default rate, so neither is a real frequency. Each
        // such monitor adds one warning line, and the whole output must match the collected lines.
        if (mode.dmDisplayFrequency < 2) {
            EXPECT_EQ(60, monitor.refresh_rate);
            warnings += "* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n";
        } else {
            EXPECT_EQ((i32)mode.dmDisplayFrequency, monitor.refresh_rate);
        }
    }
    EXPECT_EQ(warnings, output);
}

TEST_F(Win32WindowTest, CenteringMovesToTheMiddleOfTheFirstWorkArea) {
    Window *window = open_quiet(300, 201);
    ASSERT_NE(nullptr, window);
    os_center_window(window);
    const Monitor &first = os_get_monitors()[0];
    // Each half is rounded down by itself, which can differ by a pixel from halving the
    // difference: 1040 and 241 give 520 - 120 = 400, while (1040 - 241) / 2 is 399.
    i32 x = first.work_width / 2 - window->outer_width / 2;
    i32 y = first.work_height / 2 - window->outer_height / 2;
    RECT outer;
    GetWindowRect(win32_window_handle(window), &outer);
    EXPECT_EQ(x, outer.left);
    EXPECT_EQ(y, outer.top);
    // No pump runs after the centring call, so the record and the move event must be up to date
    // when it returns.
    EXPECT_EQ(x, window->outer_x) << "the move message refreshed the record";
    EXPECT_EQ(y, window->outer_y);
    EXPECT_EQ(300, window->client_width);
    std::vector<Event> moves = recorded_events_of(EVENT_WINDOW_MOVED);
    ASSERT_FALSE(moves.empty());
    // The event carries the client area's corner, not the outer corner compared above.
    EXPECT_EQ(window->client_x, moves.back().window_moved.x);
    EXPECT_EQ(window->client_y, moves.back().window_moved.y);
}

TEST_F(Win32WindowTest, BorderlessSwitchKeepsTheClientArea) {
    Window *window = open_quiet(300, 200);
    ASSERT_NE(nullptr, window);
    HWND handle = win32_window_handle(window);
    // MoveWindow takes outer coordinates, so passing the outer size back moves the window and
    // leaves the client area at 300 x 200.
    MoveWindow(handle, 150, 120, window->outer_width, window->outer_height, FALSE);
    RECT framed = client_rect_on_screen(handle);

    os_set_window_bordered(window, false);
    RECT outer;
    GetWindowRect(handle, &outer);
    EXPECT_TRUE(EqualRect(&framed, &outer)) << "the popup covers the former client area";
    // WS_CAPTION is two bits. Comparing under the combined mask shows in one step that the popup
    // bit is set and both caption bits are clear; the check after the switch back is the reverse.
    EXPECT_EQ((LONG)WS_POPUP, GetWindowLongW(handle, GWL_STYLE) & (WS_POPUP | WS_CAPTION));
    EXPECT_TRUE(window->flags & WINDOW_BORDERLESS);
    EXPECT_EQ(framed.left, window->client_x);
    EXPECT_EQ(300, window->client_width);

    os_set_window_bordered(window, true);
    RECT client = client_rect_on_screen(handle);
    // The comparison is with the rectangle taken before both switches, so an offset left by either
    // of them would show.
    EXPECT_TRUE(EqualRect(&framed, &client)) << "the frame is back around the same client area";
    EXPECT_EQ((LONG)WS_CAPTION, GetWindowLongW(handle, GWL_STYLE) & (WS_POPUP | WS_CAPTION));
    EXPECT_FALSE(window->flags & WINDOW_BORDERLESS);
    EXPECT_EQ(framed.left, window->client_x);
    EXPECT_EQ(framed.top, window->client_y);
    EXPECT_EQ(200, window->client_height);
}

TEST_F(Win32WindowTest, TopmostSwitchFollowsTheFlag) {
    Window *window = open_quiet(100, 100);
    ASSERT_NE(nullptr, window);
    HWND handle = win32_window_handle(window);
    os_set_window_topmost(window, true);
    EXPECT_TRUE(window->flags & WINDOW_TOPMOST);
    // The extended style is the system's own view, checked beside the flag so that the two cannot
    // drift apart in either direction of the switch.
    EXPECT_TRUE(GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
    os_set_window_topmost(window, false);
    EXPECT_FALSE(window->flags & WINDOW_TOPMOST);
    EXPECT_FALSE(GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

} // namespace
