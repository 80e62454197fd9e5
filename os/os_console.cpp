// The console operations that are the same on every system: the eight colour
// names over the per-OS attribute, and reading a line of standard input.
#include "os/os_console.h"

#include <stdio.h>
#include <string.h>

static const u16 CONSOLE_BRIGHT = CONSOLE_INTENSITY;

bool os_set_console_color_red() { return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_RED); }
bool os_set_console_color_green() { return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_GREEN); }
bool os_set_console_color_blue() { return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_BLUE); }
bool os_set_console_color_yellow() {
    return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_RED | CONSOLE_GREEN);
}
bool os_set_console_color_cyan() {
    return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_GREEN | CONSOLE_BLUE);
}
bool os_set_console_color_magenta() {
    return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_RED | CONSOLE_BLUE);
}
bool os_set_console_color_default() {
    return os_set_console_attribute(CONSOLE_RED | CONSOLE_GREEN | CONSOLE_BLUE);
}
bool os_set_console_color_white() {
    return os_set_console_attribute(CONSOLE_BRIGHT | CONSOLE_RED | CONSOLE_GREEN | CONSOLE_BLUE);
}

void os_read_console_line(int size, char *buffer) {
    if (!buffer || size < 1) return;
    // fgets leaves the buffer as it was at end of input and undefined after an
    // error, so the empty text is written for both.
    if (!fgets(buffer, size, stdin)) {
        buffer[0] = 0;
        return;
    }
    size_t len = strlen(buffer);
    if (len > 1 && buffer[len - 1] == '\n') buffer[len - 1] = 0;
}
