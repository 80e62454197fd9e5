// Child processes on Win32: CreateProcessW with the command line as it is,
// anonymous pipes for the standard streams of a collected or kept child.
#include "os/os_process.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <stdio.h>
#include <string.h>

static DWORD win32_creation_flags(u8 show) {
    return show ? NORMAL_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS | CREATE_NO_WINDOW;
}

static void win32_close(HANDLE *handle) {
    if (*handle) CloseHandle(*handle);
    *handle = nullptr;
}

// A pipe whose handles a child may inherit, except the layer's own end
// (layer_end: 0 the read end, 1 the write end). Prints why when it fails and
// leaves both handles null.
static bool win32_make_pipe(HANDLE ends[2], int layer_end, SECURITY_ATTRIBUTES *security) {
    ends[0] = ends[1] = nullptr;
    if (!CreatePipe(&ends[0], &ends[1], security, 0)) {
        ends[0] = ends[1] = nullptr;
        printf("* NOTE * Failed CreatePipe\n");
        return false;
    }
    if (!SetHandleInformation(ends[layer_end], HANDLE_FLAG_INHERIT, 0)) {
        win32_close(&ends[0]);
        win32_close(&ends[1]);
        printf("* NOTE * Failed SetHandleInformation\n");
        return false;
    }
    return true;
}

static SECURITY_ATTRIBUTES win32_inheritable() {
    SECURITY_ATTRIBUTES security = {};
    security.nLength = sizeof security;
    security.bInheritHandle = TRUE;
    return security;
}

// The system's error code and, for the two a user most often meets, its name;
// the system's text for any other.
static void win32_print_start_failure(const char *text, Str command) {
    DWORD code = GetLastError();
    const char *name = code == ERROR_FILE_NOT_FOUND ? "ERROR_FILE_NOT_FOUND"
                       : code == ERROR_INVALID_NAME ? "ERROR_INVALID_NAME"
                                                    : nullptr;
    char reason[256] = "";
    if (!name && FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, reason,
                                sizeof reason, nullptr)) {
        size_t length = strlen(reason);
        while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r')) reason[--length] = 0;
        name = reason;
    }
    process_print_start_failure(text, (int)code, name, command);
}

// Starts a child whose standard input is `input` and whose standard output
// and error are `output`, and which inherits those two handles alone: every
// other inheritable handle of this program (its own standard streams, the
// pipe ends of a child being started on another thread) stays out of it, so
// that no child, nor a console host the system starts for it, keeps one of
// them open for as long as it lives.
static BOOL win32_create_process(wchar_t *line, DWORD flags, HANDLE input, HANDLE output, STARTUPINFOW *startup,
                                 PROCESS_INFORMATION *info) {
    startup->dwFlags |= STARTF_USESTDHANDLES;
    startup->hStdInput = input;
    startup->hStdOutput = output;
    startup->hStdError = output;
    HANDLE inherited[2] = {input, output};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = (LPPROC_THREAD_ATTRIBUTE_LIST)os_alloc((u32)size);
    if (!attributes || !InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        os_free(attributes);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    BOOL started = FALSE;
    if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                  nullptr, nullptr)) {
        STARTUPINFOEXW extended = {};
        extended.StartupInfo = *startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = attributes;
        started = CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 nullptr, &extended.StartupInfo, info);
    }
    DWORD code = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    os_free(attributes);
    SetLastError(code);
    return started;
}

// The longest command line the system takes, in UTF-16 units with its terminator.
static const i32 WIN32_COMMAND_LINE_MAX_UNITS = 32767;

// The command as CreateProcessW takes it: writable UTF-16 on the heap, or
// null after printing the failure lines (a line longer than the system takes
// would be cut short by some systems, started all the same).
static wchar_t *win32_command_line(Str command, const char *failure_text) {
    i32 units = 0;
    u16 *line = os_utf8_to_utf16(command.data ? command.data : "", &units);
    if (line && units < WIN32_COMMAND_LINE_MAX_UNITS) return (wchar_t *)line;
    os_free(line);
    SetLastError(line ? ERROR_FILENAME_EXCED_RANGE : ERROR_NOT_ENOUGH_MEMORY);
    win32_print_start_failure(failure_text, command);
    return nullptr;
}

// The first line of each start's failure block.
static const char *const WIN32_RUN_FAILED = "* NOTE * Error starting process!!, %i (";
static const char *const WIN32_RUN_COLLECTING_FAILED = "* NOTE * Error starting process (with callback path)!, %i (";
static const char *const WIN32_START_FAILED = "* NOTE * Error starting process!, %i (";

int os_run_process(Str command, ProcessOutputCallback callback, u8 show) {
    wchar_t *line = win32_command_line(command, callback ? WIN32_RUN_COLLECTING_FAILED : WIN32_RUN_FAILED);
    if (!line) return 1;
    DWORD flags = win32_creation_flags(show);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};

    if (!callback) {
        BOOL started = CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info);
        if (!started) win32_print_start_failure(WIN32_RUN_FAILED, command);
        os_free(line);
        if (!started) return 1;
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        return 0;
    }

    SECURITY_ATTRIBUTES security = win32_inheritable();
    HANDLE output[2], input[2];
    if (!win32_make_pipe(output, 0, &security)) {
        os_free(line);
        return 1;
    }
    if (!win32_make_pipe(input, 1, &security)) {
        win32_close(&output[0]);
        win32_close(&output[1]);
        os_free(line);
        return 1;
    }
    BOOL started = win32_create_process(line, flags, input[0], output[1], &startup, &info);
    if (!started) win32_print_start_failure(WIN32_RUN_COLLECTING_FAILED, command);
    os_free(line);
    // Only the read end of the output stays: the child reads end-of-file at
    // once, and the output breaks when the child and its heirs close theirs.
    win32_close(&output[1]);
    win32_close(&input[0]);
    win32_close(&input[1]);
    if (!started) {
        win32_close(&output[0]);
        return 1;
    }
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);

    char buffer[PROCESS_OUTPUT_CHUNK];
    DWORD got = 0;
    while (ReadFile(output[0], buffer, sizeof buffer, &got, nullptr) && got > 0) {
        Str chunk = {(i64)got, buffer};
        callback(&chunk);
    }
    win32_close(&output[0]);
    return 0;
}

int os_start_process(Process *process, Str command, u8 show) {
    memset(process, 0, sizeof *process);
    wchar_t *line = win32_command_line(command, WIN32_START_FAILED);
    if (!line) return 1;
    process->security = win32_inheritable();
    process->startup.cb = sizeof process->startup;
    process->creation_flags = win32_creation_flags(show);

    HANDLE output[2], input[2];
    if (!win32_make_pipe(output, 0, &process->security)) {
        os_free(line);
        return 1;
    }
    if (!win32_make_pipe(input, 1, &process->security)) {
        win32_close(&output[0]);
        win32_close(&output[1]);
        os_free(line);
        return 1;
    }
    process->stdout_read = output[0];
    process->stdout_write = output[1];
    process->stdin_read = input[0];
    process->stdin_write = input[1];
    BOOL started = win32_create_process(line, process->creation_flags, process->stdin_read, process->stdout_write,
                                        &process->startup, &process->info);
    if (!started) win32_print_start_failure(WIN32_START_FAILED, command);
    os_free(line);
    // The child holds its own ends now; without the layer's copies a write to a
    // child that has gone fails instead of filling the pipe, and its output ends.
    win32_close(&process->stdin_read);
    win32_close(&process->stdout_write);
    if (!started) {
        win32_close(&process->stdin_write);
        win32_close(&process->stdout_read);
        memset(process, 0, sizeof *process);
        return 1;
    }
    return 0;
}

int os_write_to_process(Process *process, int n, const void *bytes) {
    if (n < 0 || (n > 0 && !bytes)) return -1;
    // Each write waits while the pipe is full; a child that has gone breaks it.
    for (int written = 0; written < n;) {
        DWORD put = 0;
        if (!WriteFile(process->stdin_write, (const u8 *)bytes + written, (DWORD)(n - written), &put, nullptr)) {
            return -1;
        }
        written += (int)put;
    }
    return n;
}

int os_read_from_process(Process *process, int n, void *buffer) {
    if (n < 0 || (n > 0 && !buffer)) return -1;
    DWORD waiting = 0;
    if (!PeekNamedPipe(process->stdout_read, nullptr, 0, nullptr, &waiting, nullptr)) {
        // A broken pipe is output that has ended: nothing waits, now or later.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    if (waiting == 0 || n == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(process->stdout_read, buffer, (DWORD)n, &got, nullptr)) return -1;
    return (int)got;
}

bool os_is_process_running(Process *process) {
    return WaitForSingleObject(process->info.hThread, 0) == WAIT_TIMEOUT;
}

bool os_wait_for_process_input_idle(Process *process) {
    return WaitForInputIdle(process->info.hProcess, 5000) == 0;
}

// How long os_close_process waits for a child it has ended to be gone.
static const DWORD WIN32_TERMINATE_WAIT_MS = 5000;

void os_close_process(Process *process) {
    // The system ends a child on its own time; waiting for it lets its
    // resources go before the caller starts the next one.
    if (os_is_process_running(process) && TerminateProcess(process->info.hProcess, 0)) {
        WaitForSingleObject(process->info.hProcess, WIN32_TERMINATE_WAIT_MS);
    }
    win32_close(&process->info.hProcess);
    win32_close(&process->info.hThread);
    win32_close(&process->stdout_write);
    win32_close(&process->stdin_read);
    win32_close(&process->stdin_write);
    win32_close(&process->stdout_read);
    memset(process, 0, sizeof *process);
}
