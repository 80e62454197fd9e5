// Win32 windows: the shared window class, opening a window, the rectangles
// read back from the system, the close handling and the message pump with
// its look-ahead for a close.
#include "os/win32/win32_private.h"

#include "base/base_memory.h"

#include <shellapi.h>
#include <stdio.h>
#include <string.h>

static const wchar_t WIN32_CLASS_NAME[] = L"qel_sharedWindowClass";

// The largest side a window's 16-bit coordinates can reach.
static const i32 WIN32_MAX_WINDOW_SIDE = 32767;

// The registered class's name; null until the class is registered.
static wchar_t *win32_class_name;

static bool win32_register_class() {
    if (win32_class_name) return true;
    wchar_t *name = (wchar_t *)os_alloc(sizeof(WIN32_CLASS_NAME));
    memcpy(name, WIN32_CLASS_NAME, sizeof(WIN32_CLASS_NAME));
    WNDCLASSW window_class = {};
    window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = os_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = name;
    if (!RegisterClassW(&window_class)) {
        printf("* ERROR * Register window class fail\n");
        os_free(name);
        return false;
    }
    win32_class_name = name;
    return true;
}

// The title's bytes followed by five zero bytes, so that the text ends both
// as 8-bit and as 16-bit text; "Window" when the title is empty. The caller
// frees it.
static char *win32_title_bytes(Str title) {
    Str text = title.len > 0 ? title : STR_LIT("Window");
    if (text.len > 0x7FFFFFF0) return nullptr;
    char *bytes = (char *)os_alloc_zeroed((u32)text.len + 5);
    if (bytes) memcpy(bytes, text.data, (size_t)text.len);
    return bytes;
}

Window *os_open_window(i32 width, i32 height, Str title, u32 flags) {
    os_load_cursors();
    if (!win32_register_class()) return nullptr;

    u32 style = 0, extended_style = 0;
    os_window_style_from_flags((u16)flags, &style, &extended_style);
    i32 x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    i32 outer_width = 100, outer_height = 100;
    if (flags & WINDOW_POPUP) {
        x = 0;
        y = 0;
    } else {
        // NOTE: the system limits a window to its largest tracking size, but a
        // side near the 32-bit limit overflows the frame arithmetic on the
        // way there; such a side is limited to the screen first, as on X11.
        if (width > WIN32_MAX_WINDOW_SIDE) width = GetSystemMetrics(SM_CXSCREEN);
        if (height > WIN32_MAX_WINDOW_SIDE) height = GetSystemMetrics(SM_CYSCREEN);
        RECT outer = {0, 0, width, height};
        AdjustWindowRectEx(&outer, style, FALSE, extended_style);
        outer_width = outer.right - outer.left;
        outer_height = outer.bottom - outer.top;
    }

    // NOTE: creation messages reach the 8-bit default handler (see
    // os_window_proc), which reads the name as 8-bit text: the caption shows
    // the title's bytes as they are.
    char *title_bytes = win32_title_bytes(title);
    HWND handle = CreateWindowExW(extended_style, win32_class_name, (LPCWSTR)title_bytes, style, x,
                                  y, outer_width, outer_height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    os_free(title_bytes);
    if (!handle) {
        printf("* ERROR * Window open fail %i\n", (int)GetLastError());
        return nullptr;
    }
    if (flags & WINDOW_COLOR_KEY) SetLayeredWindowAttributes(handle, RGB(0, 0, 0), 0, LWA_COLORKEY);
    // Set on the window, not its class: the class stays without an icon.
    win32_set_program_icon(handle);

    Window *window = (Window *)os_alloc_zeroed(sizeof(Window));
    window->handle = handle;
    window->device_context = GetDC(handle);
    window->flags = (u16)(flags | WINDOW_OPEN | WINDOW_FOCUSED);
    win32_refresh_rectangles(window);
    DragAcceptFiles(handle, TRUE);

    // Events for the window start here: the procedure finds it from now on.
    window_list_add(window);
    if (flags & WINDOW_BACK_BUFFER) os_create_back_buffer(window);
    return window;
}

void win32_refresh_rectangles(Window *window) {
    HWND handle = win32_window_handle(window);
    RECT outer, client;
    if (GetWindowRect(handle, &outer)) {
        window->outer_x = outer.left;
        window->outer_y = outer.top;
        window->outer_width = outer.right - outer.left;
        window->outer_height = outer.bottom - outer.top;
    }
    if (GetClientRect(handle, &client)) {
        window->client_width = client.right - client.left;
        window->client_height = client.bottom - client.top;
    }
    POINT origin = {0, 0};
    if (ClientToScreen(handle, &origin)) {
        window->client_x = origin.x;
        window->client_y = origin.y;
    }
}

void win32_close_window(Window *window) {
    if (!(window->flags & WINDOW_OPEN)) return;
    window->flags &= (u16)~WINDOW_OPEN;
    if (window->flags & WINDOW_BACK_BUFFER) os_free_back_buffer(window);
    HWND handle = win32_window_handle(window);
    if (window->device_context && !ReleaseDC(handle, (HDC)window->device_context)) {
        printf("* ERROR * Could not release Device Context: (%i)\n", (int)GetLastError());
    }
    // The messages this sends find the window no longer open: no events.
    if (handle && !DestroyWindow(handle)) {
        printf("* ERROR * Could not release windowhandle (%i)\n", (int)GetLastError());
    }
    if (window->raw_mouse & RAW_MOUSE_ACTIVE) raw_mouse_release(window);
    window_list_remove(window);
    event_begin(window, EVENT_WINDOW_CLOSED);
    event_deliver();
}

// Takes a close request that is already queued: a posted WM_CLOSE, or the
// close command that the frame's close button posts (the low four bits of
// the command are the system's own). Posted messages come before input
// anyway, but the window system underneath may read new requests only when
// the queue runs dry or every few hundred messages; a peek that finds none
// makes it read them now, so a close is not held up by a backlog of input.
// Moves and resizes are sent, not posted: they reach the window, and the
// remembered state, before a close queued after them.
static bool win32_take_queued_close(MSG *message) {
    if (PeekMessageW(message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) return true;
    return PeekMessageW(message, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) &&
           (message->wParam & 0xFFF0) == SC_CLOSE &&
           PeekMessageW(message, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE);
}

int os_pump_messages() {
    MSG message;
    if (!win32_take_queued_close(&message) && !PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
    // Key messages also post their character messages.
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return 1;
}
