// The log: printf-style lines formatted by stb_sprintf and written straight to
// standard output in pieces of at most 1024 bytes.
#include <stdarg.h>

#define STB_SPRINTF_MIN 1024
#define STB_SPRINTF_NOUNALIGNED // no misaligned word stores: well-defined on every target
#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_sprintf.h>
#pragma GCC diagnostic pop

#include "app/log.h"
#include "os/os.h"

// stb_sprintf hands over each full buffer and the rest at the end.
static char *log_write_piece(const char *buffer, void *user, int length) {
    (void)user;
    os_write_stdout(length, buffer);
    return (char *)buffer;
}

int log_message(const char *format, ...) {
    char buffer[STB_SPRINTF_MIN];
    va_list args;
    va_start(args, format);
    int produced = stbsp_vsprintfcb(log_write_piece, nullptr, buffer, format, args);
    va_end(args);
    return produced;
}
