// What the tests of child processes and threads share: commands that start
// the tests' child program (process_child, built beside the test program),
// waiting for something that happens on another thread or in another
// process, and the number of handles this process has open.
#pragma once

#include <string>

#include "base/base_str.h"
#include "os/os.h"
#include "os/os_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <signal.h>

#include <filesystem>
#endif

// The command line that starts the child program with `arguments`, its path quoted.
inline std::string child_command(const std::string &arguments) {
    Str directory = os_get_program_directory();
    std::string path = std::string(directory.data, (size_t)directory.len) + "process_child";
#ifdef _WIN32
    path += ".exe";
#endif
    return "\"" + path + "\" " + arguments;
}

// A Str over a std::string, which keeps a zero byte after its text.
inline Str str_over(const std::string &text) { return Str{(i64)text.size(), (char *)text.c_str()}; }

// Polls `done` until it holds, for about twenty seconds at most; false if it never did.
template <typename Condition> bool eventually(Condition done) {
    for (int i = 0; i < 4000; i++) {
        if (done()) return true;
        os_sleep_milliseconds(5);
    }
    return done();
}

// Reads a kept child's output until `want` bytes came or the child ended
// with nothing more waiting.
inline std::string read_from_child(Process *process, size_t want) {
    std::string output;
    char buffer[8192];
    eventually([&] {
        bool ended = !os_is_process_running(process);
        int got;
        while ((got = os_read_from_process(process, (int)sizeof buffer, buffer)) > 0) {
            output.append(buffer, (size_t)got);
        }
        return output.size() >= want || (ended && got == 0) || got < 0;
    });
    return output;
}

#ifdef _WIN32
// This process's entries in the system's handle list (ntdll's extended handle
// information, class 64), or -1 when the system does not answer.
inline long handles_in_system_list() {
    struct Entry {
        void *object;
        ULONG_PTR process_id, handle;
        ULONG access;
        USHORT creator_index, type_index;
        ULONG attributes, reserved;
    };
    struct List {
        ULONG_PTR count, reserved;
        Entry entries[1];
    };
    typedef LONG(WINAPI * QuerySystemInformation)(ULONG, void *, ULONG, ULONG *);
    QuerySystemInformation query = (QuerySystemInformation)(void *)GetProcAddress(
        GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return -1;
    std::string storage(1 << 16, '\0');
    for (;;) {
        ULONG needed = 0;
        LONG status = query(64, storage.data(), (ULONG)storage.size(), &needed);
        if (status == (LONG)0xC0000004) { // the list did not fit
            storage.resize(storage.size() * 2);
            continue;
        }
        if (status != 0) return -1;
        const List *list = (const List *)storage.data();
        long mine = 0;
        for (ULONG_PTR i = 0; i < list->count; i++) mine += list->entries[i].process_id == GetCurrentProcessId();
        return mine;
    }
}
#endif

// Descriptors (POSIX) or handles (Win32) this process holds.
inline long open_handle_count() {
#ifdef _WIN32
    // Wine answers GetProcessHandleCount with 0; its system handle list is exact.
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return (long)count;
    return handles_in_system_list();
#else
    long count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    return count;
#endif
}

// The system's id of a kept child.
inline long child_id(const Process &process) {
#ifdef _WIN32
    return (long)process.info.dwProcessId;
#else
    return (long)process.id;
#endif
}

// True when no process of that id runs any more.
inline bool process_is_gone(long id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)id);
    if (!process) return true;
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    return kill((pid_t)id, 0) != 0 && errno == ESRCH;
#endif
}
