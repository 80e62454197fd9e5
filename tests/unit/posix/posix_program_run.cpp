// Running a child test program on POSIX systems, through the shell.
#include "tests/unit/program_copy.h"

#include <stdio.h>
#include <sys/wait.h>

// Runs the program through the shell without the outer run's variables and with the copy marker
// set to 1, gathers its standard output until end of file, and leaves exit_code at -1 unless it
// exited normally.
ProgramRun run_program(const std::filesystem::path &program, const std::string &arguments) {
    std::string command = "env";
    for (const char *variable : OUTER_RUN_VARIABLES) command += std::string(" -u ") + variable;
    // The shell splits and expands the arguments, as only the path is quoted.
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
