// The messages of a child process that could not be started, the same on every system.
#include "os/os_process.h"

#include <stdio.h>

void process_print_start_failure(const char *text, int code, const char *code_name, Str command) {
    printf(text, code);
    if (code_name) printf("%s", code_name);
    printf(")\n");
    printf("* command: (%.*s)\n", command.data ? (int)command.len : 0, command.data ? command.data : "");
}
