// Running a child test program on Windows, its output through a pipe.
#include "tests/unit/win32/win32_child.h"

ProgramRun run_program(const std::filesystem::path &program, const std::string &arguments) {
    return win32_run_child(nullptr, win32_command_line(program, arguments));
}
