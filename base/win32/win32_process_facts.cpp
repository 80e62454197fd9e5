// The process facts that are strings, asked of the system: program directory
// and file name, command line, desktop folder, the user's places for state
// and settings. Paths come back with '/'.
#include "base/base_memory.h"
#include "base/base_str.h"

#include <string.h>
#include <windows.h>
#include <shlobj.h>

static_assert(sizeof(wchar_t) == sizeof(u16), "Win32 wide text is UTF-16");

// The cached facts, each a heap copy made on first request and never freed.
struct Win32ProcessFacts {
    Str program_directory;
    Str program_file_name;
    Str command_line;
    Str desktop_directory;
};
static Win32ProcessFacts win32_facts;

// The system's classic path limit, and the longest path it can report at all.
static const u32 WIN32_PATH_UNITS = MAX_PATH;
static const u32 WIN32_LONGEST_PATH_UNITS = 32768;

// UTF-8 copy of a path from the system with every backslash made '/'.
static Str win32_path_from_system(const wchar_t *path) {
    Str converted = os_utf16_to_utf8((const u16 *)path);
    str_use_forward_slashes(converted);
    return converted;
}

// Full path of the program file, or empty. A path that does not fit is cut by
// the system, so the buffer grows until the whole path fits.
static Str win32_read_program_path() {
    for (u32 units = WIN32_PATH_UNITS; units <= WIN32_LONGEST_PATH_UNITS; units *= 2) {
        wchar_t *buffer = (wchar_t *)os_alloc(units * sizeof(wchar_t));
        if (!buffer) return Str{};
        DWORD got = GetModuleFileNameW(nullptr, buffer, units);
        Str path = {};
        bool whole = got > 0 && got < units;
        if (whole) {
            buffer[got] = 0;
            path = win32_path_from_system(buffer);
        }
        os_free(buffer);
        if (whole || got == 0) return path;
    }
    return Str{};
}

static void win32_cache_program_path() {
    Str path = win32_read_program_path();
    program_path_fill_caches(path, &win32_facts.program_directory, &win32_facts.program_file_name);
    os_free_str(&path);
}

Str os_get_program_directory() {
    if (!win32_facts.program_directory.data) win32_cache_program_path();
    return win32_facts.program_directory;
}

Str os_get_program_file_name() {
    if (!win32_facts.program_file_name.data) win32_cache_program_path();
    return win32_facts.program_file_name;
}

// The line in the system's 8-bit code page, as the process was started.
Str os_get_command_line() {
    if (win32_facts.command_line.data) return win32_facts.command_line;
    const char *line = GetCommandLineA();
    i64 len = line ? str_len_without_trailing_spaces(line, (i64)strlen(line)) : 0;
    win32_facts.command_line = str_copy(line, len);
    return win32_facts.command_line;
}

// A folder the shell knows by its number; empty when it cannot tell.
static Str win32_find_shell_folder(int csidl) {
    wchar_t folder[WIN32_PATH_UNITS];
    if (!SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) return Str{};
    folder[WIN32_PATH_UNITS - 1] = 0;
    return win32_path_from_system(folder);
}

// Cached, but not when the system cannot tell, so the next request asks again.
Str os_get_desktop_directory() {
    if (!win32_facts.desktop_directory.data) win32_facts.desktop_directory = win32_find_shell_folder(CSIDL_DESKTOP);
    return win32_facts.desktop_directory;
}

Str os_get_state_directory() { return win32_find_shell_folder(CSIDL_LOCAL_APPDATA); }
Str os_get_config_directory() { return win32_find_shell_folder(CSIDL_APPDATA); }
