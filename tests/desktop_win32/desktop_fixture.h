// What the Win32 desktop-service tests share: the window fixture, and Unix
// programs (xclip, setxkbmap) run from under Wine, whose clipboard is the X
// clipboard of the same display, with the Unix paths of their files.
#pragma once

#include "tests/unit/win32/win32_window_fixture.h"

#include <stdio.h>

#include <string>

// Runs a shell command line of the Unix side and waits for it (at most ten
// seconds), pumping our messages meanwhile; true when it ran.
inline bool run_unix_command(const std::string &command) {
    std::wstring line = L"/bin/sh -c \"";
    for (char c : command) line += (wchar_t)(u8)c;
    line += L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    for (int waited = 0; waited < 10000; waited++) {
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) break;
        drain_messages();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// The Unix path of a path of ours (Wine's own wine_get_unix_file_name), or
// empty when Wine does not tell it.
inline std::string unix_path_of(const std::string &path) {
    typedef char *(CDECL * UnixFileName)(const wchar_t *);
    UnixFileName unix_file_name =
        (UnixFileName)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize((size_t)MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], (int)wide.size()));
    char *name = unix_file_name && !wide.empty() ? unix_file_name(wide.c_str()) : nullptr;
    std::string unix_path = name ? name : "";
    if (name) HeapFree(GetProcessHeap(), 0, name);
    return unix_path;
}

// The bytes of a file, read through the drive Wine maps to the Unix root.
inline std::string read_unix_file(const char *unix_path) {
    std::string path = std::string("Z:") + unix_path;
    FILE *file = fopen(path.c_str(), "rb");
    std::string bytes;
    if (!file) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

inline bool write_unix_file(const char *unix_path, const std::string &bytes) {
    std::string path = std::string("Z:") + unix_path;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}
