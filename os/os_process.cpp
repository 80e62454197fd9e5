// The messages of a child process that could not be started, the same on every system.
#include "os/os_process.h"

#include <stdio.h>

// A longer command is shown by its start and its length: its program's name
// is at the start, and the rest could be megabytes of arguments.
static const i64 PROCESS_FAILURE_COMMAND_SHOWN = 1024;

void process_print_start_failure(const char *text, int code, const char *code_name, Str command) {
    printf(text, code);
    if (code_name) printf("%s", code_name);
    printf(")\n");
    i64 length = command.data ? command.len : 0;
    if (length <= PROCESS_FAILURE_COMMAND_SHOWN) {
        printf("* command: (%.*s)\n", (int)length, command.data ? command.data : "");
        return;
    }
    // Cut before a whole character.
    i64 shown = PROCESS_FAILURE_COMMAND_SHOWN;
    while (shown > 0 && ((u8)command.data[shown] & 0xC0) == 0x80) shown--;
    printf("* command: (%.*s ...), %lld bytes in all\n", (int)shown, command.data, (long long)length);
}
