// File access over Win32 calls: whole and positioned reads and writes, copy,
// move, delete, directories, listing, and recording the system's last error.
// Each operation opens with fixed sharing, so a file being written by one
// opener cannot be opened for writing by another.
#include "base/base_file.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

// What an opener wants and what it lets others do meanwhile.
struct Win32OpenMode {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

static const Win32OpenMode WIN32_OPEN_TO_READ = {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
static const Win32OpenMode WIN32_OPEN_TO_MEASURE = {
    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING};
static const Win32OpenMode WIN32_OPEN_TO_WRITE = {GENERIC_WRITE, 0, OPEN_ALWAYS};
static const Win32OpenMode WIN32_OPEN_TO_RESIZE = {GENERIC_WRITE, 0, OPEN_EXISTING};

// The wide form of a path for the system, on the heap; null for a path
// without data, which names no file.
static wchar_t *win32_wide_path(Str path) {
    if (!path.data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return (wchar_t *)os_utf8_to_utf16(path.data, nullptr);
}

// Opens a file (a directory cannot be opened this way), or INVALID_HANDLE_VALUE.
static HANDLE win32_open_file(Str path, Win32OpenMode mode) {
    wchar_t *wide = win32_wide_path(path);
    if (!wide) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(wide, mode.access, mode.share, nullptr, mode.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    os_free(wide);
    return file;
}

// Reads until count bytes arrived or the file ended: the bytes read, or -1.
static i64 win32_read_fully(HANDLE file, void *buffer, u32 count) {
    u32 done = 0;
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(file, (u8 *)buffer + done, count - done, &got, nullptr)) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

static bool win32_write_fully(HANDLE file, const void *bytes, u32 count) {
    u32 done = 0;
    while (done < count) {
        DWORD put = 0;
        if (!WriteFile(file, (const u8 *)bytes + done, count - done, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

static bool win32_seek(HANDLE file, i64 offset) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

Str os_read_entire_file(Str path) {
    Str contents = {};
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_READ);
    if (file == INVALID_HANDLE_VALUE) return contents;

    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size)) {
        u64 block_size = file_contents_block_size((u64)size.QuadPart);
        // The block size must fit the 32-bit heap interface.
        char *block = block_size <= UINT32_MAX ? (char *)os_alloc((u32)block_size) : nullptr;
        if (block_size > UINT32_MAX) SetLastError(ERROR_FILE_TOO_LARGE);
        else if (!block) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        if (block) {
            i64 got = win32_read_fully(file, block, (u32)size.QuadPart);
            if (got == size.QuadPart) {
                memset(block + got, 0, block_size - (u64)got);
                contents = Str{got, block};
                SetLastError(ERROR_SUCCESS);
            } else {
                // A file that shrank while being read is not taken for whole.
                if (got >= 0) SetLastError(ERROR_HANDLE_EOF);
                os_free(block);
            }
        }
    }
    os_record_last_error();
    CloseHandle(file);
    return contents;
}

i32 os_write_entire_file(Str path, i32 count, const void *bytes) {
    if (count < 0 || (!bytes && count > 0)) return FILE_WRITE_FAILED;
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_WRITE);
    if (file == INVALID_HANDLE_VALUE) return FILE_OPEN_FAILED;
    bool written = win32_write_fully(file, bytes, (u32)count);
    CloseHandle(file);
    return written ? FILE_OK : FILE_WRITE_FAILED;
}

i32 os_read_file_at(Str path, i64 offset, u32 count, void *buffer) {
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_READ);
    if (file == INVALID_HANDLE_VALUE) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    // An offset of 0 or below reads from the start.
    if (offset > 0 && !win32_seek(file, offset)) {
        os_record_last_error();
        result = FILE_SEEK_FAILED;
    } else if (win32_read_fully(file, buffer, count) < 0) {
        os_record_last_error();
        result = FILE_TRANSFER_FAILED;
    }
    CloseHandle(file);
    return result;
}

i32 os_write_file_at(Str path, i32 offset, i32 count, const void *bytes) {
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_WRITE);
    if (file == INVALID_HANDLE_VALUE) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    if (!win32_seek(file, offset)) {
        result = FILE_SEEK_FAILED;
    } else if (count < 0 || (!bytes && count > 0) || !win32_write_fully(file, bytes, (u32)count)) {
        result = FILE_TRANSFER_FAILED;
    }
    CloseHandle(file);
    return result;
}

i64 os_get_file_size(Str path) {
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_MEASURE);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size;
    i64 result = GetFileSizeEx(file, &size) ? size.QuadPart : -1;
    CloseHandle(file);
    return result;
}

bool os_file_exists(Str path) {
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_MEASURE);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool os_path_exists(Str path) {
    wchar_t *wide = win32_wide_path(path);
    if (!wide) return false;
    bool exists = GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
    os_free(wide);
    return exists;
}

// The system tells no folder's writability without trying, so a probe file of
// a name of this process's own is made and goes again as it is closed.
bool os_can_create_file_in(Str directory) {
    if (!directory.data) return false;
    i64 len = directory.len;
    while (len > 0 && directory.data[len - 1] == '/') len -= 1;
    char name[64];
    snprintf(name, sizeof(name), "/.write-probe-%lu.tmp", (unsigned long)GetCurrentProcessId());
    i64 name_len = (i64)strlen(name);
    char *path = (char *)os_alloc((u32)(len + name_len + 1));
    if (!path) return false;
    memcpy(path, directory.data, (size_t)len);
    memcpy(path + len, name, (size_t)name_len + 1);
    wchar_t *wide = win32_wide_path(Str{len + name_len, path});
    os_free(path);
    if (!wide) return false;
    HANDLE probe = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    os_free(wide);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
    return true;
}

// True when both names lead to one and the same existing file.
static bool win32_same_file(const wchar_t *a, const wchar_t *b) {
    HANDLE files[2];
    const wchar_t *names[2] = {a, b};
    BY_HANDLE_FILE_INFORMATION info[2];
    bool known = true;
    for (int i = 0; i < 2; i += 1) {
        // Asking for no access opens a file whatever its other openers allow.
        files[i] = CreateFileW(names[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        known = known && files[i] != INVALID_HANDLE_VALUE && GetFileInformationByHandle(files[i], &info[i]);
    }
    for (HANDLE file : files) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return known && info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

i32 os_copy_file(Str source, Str destination) {
    wchar_t *from = win32_wide_path(source);
    wchar_t *to = win32_wide_path(destination);
    // Copying a file onto itself would leave it empty on some systems.
    bool ok = from && to && !win32_same_file(from, to) && CopyFileExW(from, to, nullptr, nullptr, nullptr, 0);
    os_free(from);
    os_free(to);
    return ok ? 0 : 1;
}

i32 os_delete_file(Str path) {
    wchar_t *wide = win32_wide_path(path);
    bool ok = wide && DeleteFileW(wide);
    os_free(wide);
    return ok ? 0 : 1;
}

i32 os_move_file(Str source, Str destination) {
    wchar_t *from = win32_wide_path(source);
    wchar_t *to = win32_wide_path(destination);
    bool ok = from && to && MoveFileW(from, to);
    os_free(from);
    os_free(to);
    return ok ? 0 : 1;
}

i32 os_replace_file(Str source, Str destination) {
    wchar_t *from = win32_wide_path(source);
    wchar_t *to = win32_wide_path(destination);
    bool ok = from && to && MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    os_free(from);
    os_free(to);
    return ok ? 0 : 1;
}

i32 os_set_file_size(Str path, i64 size) {
    HANDLE file = win32_open_file(path, WIN32_OPEN_TO_RESIZE);
    if (file == INVALID_HANDLE_VALUE) return FILE_OPEN_FAILED;
    i32 result = FILE_OK;
    if (!win32_seek(file, size)) result = FILE_SEEK_FAILED;
    else if (!SetEndOfFile(file)) result = FILE_TRANSFER_FAILED;
    CloseHandle(file);
    return result;
}

i32 os_make_directory(Str path) {
    if (!path.data) return 1;
    if (os_path_exists(path)) return 0;
    wchar_t *wide = win32_wide_path(path);
    bool ok = wide && CreateDirectoryW(wide, nullptr);
    os_free(wide);
    return ok ? 0 : 1;
}

i32 os_remove_directory(Str path) {
    if (!path.data) return 1;
    if (!os_path_exists(path)) return 0;
    wchar_t *wide = win32_wide_path(path);
    bool ok = wide && RemoveDirectoryW(wide);
    os_free(wide);
    return ok ? 0 : 1;
}

void os_list_directory(Str directory, FileVisitor visitor) {
    // An empty name has no last byte to test and names no directory.
    if (!visitor || !directory.data || directory.len <= 0 || directory.len >= UINT32_MAX - 2) return;
    char *pattern = (char *)os_alloc((u32)directory.len + 3);
    if (!pattern) return;
    memcpy(pattern, directory.data, (size_t)directory.len);
    i64 len = directory.len;
    char last = pattern[len - 1];
    if (last != '/' && last != '\\') pattern[len++] = '/';
    pattern[len++] = '*';
    pattern[len] = 0;
    wchar_t *wide = (wchar_t *)os_utf8_to_utf16(pattern, nullptr);
    os_free(pattern);
    if (!wide) return;

    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(wide, &entry);
    os_free(wide);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        Str name = os_utf16_to_utf8((const u16 *)entry.cFileName);
        if (!name.data) continue;
        if (strcmp(name.data, ".") != 0 && strcmp(name.data, "..") != 0) {
            bool is_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            u64 size = is_directory ? 0 : ((u64)entry.nFileSizeHigh << 32) + entry.nFileSizeLow;
            visitor(&name, size, is_directory);
        }
        os_free_str(&name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

void os_record_last_error() {
    DWORD code = GetLastError();
    last_error.code = code;
    last_error.text[0] = 0;
    if (code == 0) return;
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT); // the user's default: 0x400
    if (!FormatMessageA(flags, nullptr, code, language, last_error.text, sizeof(last_error.text), nullptr)) {
        // A code the system has no text for still gets one that names it.
        snprintf(last_error.text, sizeof(last_error.text), "system error %lu", code);
    }
}
