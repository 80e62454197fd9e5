// Runs this test program again, as a child, from a fresh folder of its own
// (so that code reading files beside the program sees only the files a test
// puts there) or in place. The child runs one test and its standard output
// comes back to the caller.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "base/base_str.h"
#include "scratch_folder.h"

// Set in the child's environment; tests meant to run only there skip without it.
inline const char *const PROGRAM_COPY_VARIABLE = "TARVISH_UNIT_PROGRAM_COPY";

inline bool running_as_program_copy() { return getenv(PROGRAM_COPY_VARIABLE) != nullptr; }

// The running test program, as the platform layer reports it.
inline std::filesystem::path this_program_directory() {
    Str directory = os_get_program_directory();
    return std::filesystem::u8path(directory.data ? directory.data : "");
}

inline std::filesystem::path this_program_path() {
    Str name = os_get_program_file_name();
    return this_program_directory() / std::filesystem::u8path(name.data ? name.data : "");
}

// A new folder under the temporary directory holding only a copy of this
// program, under its own file name; empty on failure.
inline std::filesystem::path make_program_copy() {
    std::string folder = make_scratch_folder("tarvish_unit");
    if (folder.empty()) return {};
    std::filesystem::path copy = std::filesystem::path(folder) / this_program_path().filename();
    std::error_code error;
    std::filesystem::copy_file(this_program_path(), copy, error);
    if (error) {
        remove_scratch_folder(folder);
        return {};
    }
    return folder;
}

// What a child run gave: its standard output and its exit code (-1 when it
// could not be started or did not end normally).
struct ProgramRun {
    std::string output;
    int exit_code;
};

// Sharding and report files of the outer run are not passed on: the child
// runs one test and reports nothing.
inline const char *const OUTER_RUN_VARIABLES[] = {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_OUTPUT"};

#ifdef _WIN32

// Starts `command_line` with its standard output going to `output` (an
// inheritable handle) and its standard error to ours; the child sees
// PROGRAM_COPY_VARIABLE and none of the outer run's variables. Returns the
// process handle, or null.
inline HANDLE win32_start_child(std::wstring command_line, HANDLE output) {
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
    bool started = CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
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

// Runs `program` with `arguments` after it, collecting its standard output.
inline ProgramRun run_program(const std::filesystem::path &program, const std::string &arguments) {
    ProgramRun run = {"", -1};
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE child = win32_start_child(win32_command_line(program, arguments), write_end);
    // With our write end closed, the reads end when the child's does.
    CloseHandle(write_end);
    char buffer[4096];
    DWORD got;
    while (child && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    CloseHandle(read_end);
    if (child) run.exit_code = win32_wait_child(child);
    return run;
}

#else

inline ProgramRun run_program(const std::filesystem::path &program, const std::string &arguments) {
    std::string command = "env";
    for (const char *variable : OUTER_RUN_VARIABLES) command += std::string(" -u ") + variable;
    command += std::string(" ") + PROGRAM_COPY_VARIABLE + "=1 '" + program.string() + "' " + arguments;
    ProgramRun run = {"", -1};
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

#endif

// Runs this program again in place with only `test_name` selected.
inline ProgramRun run_this_program(const char *test_name, const std::string &more_arguments = "") {
    return run_program(this_program_path(), std::string("--gtest_filter=") + test_name + " " + more_arguments);
}

// Runs the copy in `folder` with only `test_name` selected; returns its standard output.
inline std::string run_program_copy(const std::filesystem::path &folder, const char *test_name) {
    return run_program(folder / this_program_path().filename(), std::string("--gtest_filter=") + test_name).output;
}
