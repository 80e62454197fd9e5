// The Win32 clipboard: text as UTF-16 (and 8-bit) blocks, pictures read as
// PNG, as a BMP file made from the device-independent bitmap, or from the
// file the clipboard names, and a window's picture put on it as a bitmap.
// Every operation opens the clipboard and closes it before it returns.
#include "os/os_clipboard.h"

#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/win32/win32_private.h"

#include <stdio.h>
#include <string.h>

// A clipboard memory block, locked for reading.
struct Win32LockedBlock {
    HGLOBAL handle;
    const u8 *bytes; // null when there is no data or it cannot be locked
    i64 size;
};

static Win32LockedBlock win32_lock_clipboard_data(UINT format) {
    Win32LockedBlock block = {GetClipboardData(format), nullptr, 0};
    if (!block.handle) return block;
    block.bytes = (const u8 *)GlobalLock(block.handle);
    if (block.bytes) block.size = (i64)GlobalSize(block.handle);
    return block;
}

static void win32_unlock(Win32LockedBlock *block) {
    if (block->bytes) GlobalUnlock(block->handle);
    block->bytes = nullptr;
}

// UTF-8 of the UTF-16 text in a block, which need not hold its terminator.
static Str win32_utf8_of_block(const Win32LockedBlock &block) {
    i64 capacity = block.size / 2;
    const u16 *units = (const u16 *)block.bytes;
    i64 count = 0;
    while (count < capacity && units[count]) count++;
    if (count < capacity) return os_utf16_to_utf8(units);
    u16 *terminated = (u16 *)os_alloc((u32)(count + 1) * 2);
    if (!terminated) return Str{};
    memcpy(terminated, units, (size_t)count * 2);
    terminated[count] = 0;
    Str text = os_utf16_to_utf8(terminated);
    os_free(terminated);
    return text;
}

// 8-bit text in the system's code page, up to its terminator.
static Str win32_utf8_of_code_page_block(const Win32LockedBlock &block) {
    i64 length = 0;
    while (length < block.size && block.bytes[length]) length++;
    if (length == 0 || length > INT32_MAX) return Str{};
    const char *bytes = (const char *)block.bytes;
    int units = MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, nullptr, 0);
    u16 *wide = units > 0 ? (u16 *)os_alloc((u32)(units + 1) * 2) : nullptr;
    if (!wide) return Str{};
    MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, (wchar_t *)wide, units);
    wide[units] = 0;
    Str text = os_utf16_to_utf8(wide);
    os_free(wide);
    return text;
}

Str os_get_clipboard_text() {
    if (!OpenClipboard(nullptr)) {
        printf(CLIPBOARD_OPEN_FAILED);
        return Str{};
    }
    Str text = {};
    Win32LockedBlock block = win32_lock_clipboard_data(CF_UNICODETEXT);
    if (block.bytes) {
        text = win32_utf8_of_block(block);
        if (text.len == 0) os_free_str(&text);
    } else if ((block = win32_lock_clipboard_data(CF_TEXT)).bytes) {
        text = win32_utf8_of_code_page_block(block);
        if (text.len == 0) os_free_str(&text);
    }
    win32_unlock(&block);
    CloseClipboard();
    return text;
}

// A movable block of `size` bytes holding `bytes` and then zero bytes.
static HGLOBAL win32_global_copy(const void *bytes, size_t length, size_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!handle) return nullptr;
    u8 *target = (u8 *)GlobalLock(handle);
    if (!target) {
        GlobalFree(handle);
        return nullptr;
    }
    if (length) memcpy(target, bytes, length);
    memset(target + length, 0, size - length);
    GlobalUnlock(handle);
    return handle;
}

// Hands a block to the clipboard, which owns it from then on; a block it
// refuses is still ours and is freed.
static bool win32_hand_over(UINT format, HGLOBAL block) {
    if (SetClipboardData(format, block)) return true;
    GlobalFree(block);
    return false;
}

int os_set_clipboard_text(Str text) {
    const char *bytes = text.data ? text.data : "";
    i64 length = text.data && text.len > 0 ? text.len : 0;
    i32 units = 0;
    u16 *wide = os_utf8_to_utf16(bytes, &units);
    HGLOBAL wide_block = wide ? win32_global_copy(wide, (size_t)units * 2, (size_t)units * 2 + 2)
                              : nullptr;
    os_free(wide);
    if (!wide_block) return CLIPBOARD_SET_NO_FIRST_BLOCK;
    HGLOBAL byte_block = win32_global_copy(bytes, (size_t)length, (size_t)length + 1);
    if (!byte_block) {
        GlobalFree(wide_block);
        return CLIPBOARD_SET_NO_SECOND_BLOCK;
    }
    if (!OpenClipboard(nullptr)) {
        GlobalFree(wide_block);
        GlobalFree(byte_block);
        return CLIPBOARD_SET_NOT_TAKEN;
    }
    EmptyClipboard();
    bool wide_taken = win32_hand_over(CF_UNICODETEXT, wide_block);
    bool bytes_taken = win32_hand_over(CF_TEXT, byte_block);
    CloseClipboard();
    return wide_taken && bytes_taken ? CLIPBOARD_SET_DONE : CLIPBOARD_SET_NOT_TAKEN;
}

// The registered name of a format; false when it has none.
static bool win32_format_name(UINT format, char (&name)[99], int *length) {
    *length = GetClipboardFormatNameA(format, name, (int)sizeof(name));
    return *length > 0;
}

static void win32_print_formats() {
    if (!OpenClipboard(nullptr)) {
        printf(CLIPBOARD_OPEN_FAILED);
        return;
    }
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        char name[99];
        int length;
        printf("CLIP %i = %s\n", (int)format,
               win32_format_name(format, name, &length) ? name : clipboard_standard_format_name(format));
    }
    CloseClipboard();
}

// The registered formats a picture can come in, found by name: the system
// numbers registered formats at run time.
struct Win32PictureFormats {
    UINT file_name, png, image_png;
    bool dib;
};

static bool win32_name_is(const char *name, int length, const char *wanted) {
    return length == (int)strlen(wanted) && memcmp(name, wanted, (size_t)length) == 0;
}

static Win32PictureFormats win32_survey_formats() {
    Win32PictureFormats found = {};
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        if (format == CF_DIB) found.dib = true;
        char name[99];
        int length;
        if (!win32_format_name(format, name, &length)) continue;
        if (win32_name_is(name, length, "FileNameW")) found.file_name = format;
        if (win32_name_is(name, length, "PNG")) found.png = format;
        if (win32_name_is(name, length, "image/png")) found.image_png = format;
    }
    return found;
}

// The whole block of a format, copied; false when it yields nothing.
static bool win32_take_block(UINT format, Str *out) {
    if (!format) return false;
    Win32LockedBlock block = win32_lock_clipboard_data(format);
    if (!block.bytes || block.size <= 0 || block.size >= UINT32_MAX) {
        win32_unlock(&block);
        return false;
    }
    *out = str_copy((const char *)block.bytes, block.size);
    win32_unlock(&block);
    return out->data != nullptr;
}

static bool win32_take_dib(Str *out) {
    Win32LockedBlock block = win32_lock_clipboard_data(CF_DIB);
    Str file = block.bytes ? clipboard_bmp_from_dib(block.bytes, block.size) : Str{};
    win32_unlock(&block);
    if (!file.data) return false;
    *out = file;
    return true;
}

// The contents of the file whose UTF-16 path the format holds.
static bool win32_take_named_file(UINT format, Str *out) {
    Win32LockedBlock block = win32_lock_clipboard_data(format);
    if (!block.bytes) return false;
    Str path = win32_utf8_of_block(block);
    win32_unlock(&block);
    u16 *wide_path = path.data ? os_utf8_to_utf16(path.data, nullptr) : nullptr;
    os_free_str(&path);
    HANDLE file = wide_path ? CreateFileW((LPCWSTR)wide_path, GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr)
                            : INVALID_HANDLE_VALUE;
    os_free(wide_path);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool taken = false;
    // A file too large for one read is not taken rather than cut short.
    if (GetFileSizeEx(file, &size) && size.QuadPart < UINT32_MAX) {
        DWORD wanted = (DWORD)size.QuadPart, read = 0;
        char *bytes = (char *)os_alloc(wanted + 1);
        if (bytes && ReadFile(file, bytes, wanted, &read, nullptr) && read == wanted) {
            bytes[wanted] = 0;
            *out = Str{(i64)wanted, bytes};
            taken = true;
        } else {
            os_free(bytes);
        }
    }
    CloseHandle(file);
    return taken;
}

int os_get_clipboard_picture(Str *out) {
    win32_print_formats();
    if (!OpenClipboard(nullptr)) {
        printf(CLIPBOARD_OPEN_FAILED);
        return 1;
    }
    Win32PictureFormats formats = win32_survey_formats();
    // NOTE: a bitmap (CF_BITMAP) is a GDI handle, not a memory block; the
    // system offers it as a device-independent bitmap too, which is taken here.
    Str picture = {};
    bool taken = win32_take_block(formats.image_png, &picture) ||
                 win32_take_block(formats.png, &picture) || (formats.dib && win32_take_dib(&picture)) ||
                 (formats.file_name && win32_take_named_file(formats.file_name, &picture));
    CloseClipboard();
    if (!taken) return 1;
    *out = picture;
    return 0;
}

void os_copy_window_to_clipboard(Window *window) {
    if (window && !(window->flags & WINDOW_OPEN)) return;
    HWND handle = window ? win32_window_handle(window) : nullptr;
    HDC source = GetDC(handle);
    if (!source) return;
    i32 width, height;
    if (window) {
        RECT client = {};
        GetClientRect(handle, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    } else {
        width = GetDeviceCaps(source, HORZRES);
        height = GetDeviceCaps(source, VERTRES);
    }
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(handle, source);
    if (!bitmap) return;

    // Once accepted, the bitmap belongs to the clipboard.
    bool accepted = false;
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        accepted = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
        CloseClipboard();
    }
    if (!accepted) DeleteObject(bitmap);
}
