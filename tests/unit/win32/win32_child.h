// Child processes for the Win32 tests: started with chosen standard output,
// a chosen command line and the environment of a program-copy run.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/unit/program_copy.h"

// Starts `command_line` (of `application` when that is not null) with its
// standard output going to `output` (an inheritable handle or null) and its
// standard error to ours; the child sees PROGRAM_COPY_VARIABLE and none of
// the outer run's variables. Returns the process handle, or null.
inline HANDLE win32_start_child(const wchar_t *application, std::wstring command_line, HANDLE output) {
    char saved[3][512];
    bool had[3];
    for (int i = 0; i < 3; i += 1) {
        DWORD got = GetEnvironmentVariableA(OUTER_RUN_VARIABLES[i], saved[i], sizeof saved[i]);
        had[i] = got > 0 && got < sizeof saved[i];
        SetEnvironmentVariableA(OUTER_RUN_VARIABLES[i], nullptr);
    }
    SetEnvironmentVariableA(PROGRAM_COPY_VARIABLE, "1");

    HANDLE error_output = nullptr;
    HANDLE our_error = GetStdHandle(STD_ERROR_HANDLE);
    if (our_error && our_error != INVALID_HANDLE_VALUE) {
        DuplicateHandle(GetCurrentProcess(), our_error, GetCurrentProcess(), &error_output, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = error_output;
    PROCESS_INFORMATION process = {};
    bool started = CreateProcessW(application, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process);
    if (error_output) CloseHandle(error_output);

    SetEnvironmentVariableA(PROGRAM_COPY_VARIABLE, nullptr);
    for (int i = 0; i < 3; i += 1) {
        if (had[i]) SetEnvironmentVariableA(OUTER_RUN_VARIABLES[i], saved[i]);
    }
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for a child to end and gives its exit code.
inline int win32_wait_child(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return (int)code;
}

// The command line that starts `program` with `arguments`.
inline std::wstring win32_command_line(const std::filesystem::path &program, const std::string &arguments) {
    return L"\"" + program.wstring() + L"\" " + std::filesystem::u8path(arguments).wstring();
}

// Runs `command_line` (of `application` when that is not null) as
// win32_start_child does, collecting its standard output through a pipe.
inline ProgramRun win32_run_child(const wchar_t *application, const std::wstring &command_line) {
    ProgramRun run = {"", -1};
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE child = win32_start_child(application, command_line, write_end);
    // With our write end closed, the reads end when the child's does.
    CloseHandle(write_end);
    char buffer[4096];
    DWORD got;
    while (child && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    CloseHandle(read_end);
    if (child) run.exit_code = win32_wait_child(child);
    return run;
}
