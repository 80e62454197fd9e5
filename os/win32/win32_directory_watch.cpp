// The blocking directory watcher on Win32, with ReadDirectoryChangesW.
#include "os/os_shell.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

// The system keeps changes for the next wait in a buffer of this size too.
static const DWORD CHANGE_BUFFER_BYTES = 2048;
// The longest name one record of the buffer can hold, in UTF-16 units.
static const DWORD MAX_NAME_UNITS = CHANGE_BUFFER_BYTES / sizeof(WCHAR);

// Calls back for each modified entry among the records of one wait: a file
// written, or a folder whose entries changed.
static void win32_report_changes(const u8 *buffer, DWORD bytes, DirectoryChangeCallback callback) {
    for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
        const FILE_NOTIFY_INFORMATION *record = (const FILE_NOTIFY_INFORMATION *)(buffer + at);
        if (record->Action == FILE_ACTION_MODIFIED) {
            // The name is not terminated in the record; in UTF-8 it takes at
            // most three bytes per unit, so it is always handed over whole.
            u16 units[MAX_NAME_UNITS + 1];
            DWORD count = record->FileNameLength / sizeof(WCHAR);
            if (count > MAX_NAME_UNITS) count = MAX_NAME_UNITS;
            memcpy(units, record->FileName, count * sizeof(u16));
            units[count] = 0;
            char name[MAX_NAME_UNITS * 3 + 1];
            i32 len = utf16_to_utf8(units, name, (i32)sizeof name - 1);
            name[len] = 0;
            Str changed = {len, name};
            str_use_forward_slashes(changed);
            callback(&changed);
        }
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
    }
}

void os_watch_directory_changes(Str directory, u8 subtree, DirectoryChangeCallback callback) {
    u16 *path = directory.data && callback ? os_utf8_to_utf16(directory.data, nullptr) : nullptr;
    HANDLE handle = path ? CreateFileW((const wchar_t *)path, GENERIC_READ | FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                         : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        printf("ERROR: os_watch_directory_changes\n");
        fflush(stdout);
        os_free(path);
        return;
    }
    // The records hold 32-bit fields, so the buffer is aligned for them.
    alignas(DWORD) u8 buffer[CHANGE_BUFFER_BYTES];
    for (;;) {
        DWORD bytes = 0;
        if (!ReadDirectoryChangesW(handle, buffer, sizeof buffer, subtree ? TRUE : FALSE,
                                   FILE_NOTIFY_CHANGE_LAST_WRITE, &bytes, nullptr, nullptr)) {
            break;
        }
        if (bytes == 0) {
            // More changed than the buffer could hold: the system dropped them all.
            printf("* WARNING * os_watch_directory_changes: the system dropped changes; some were not reported.\n");
            fflush(stdout);
            continue;
        }
        win32_report_changes(buffer, bytes, callback);
    }
    CloseHandle(handle);
    os_free(path);
}
