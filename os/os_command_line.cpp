// Splitting one command line into a program name and its arguments by the
// rules of the Windows C runtime, so that a command means the same on every
// system the layer runs on.
#include "base/base_memory.h"
#include "os/os_process.h"

#include <string.h>

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

char **split_command_line(const char *line) {
    if (!line) line = "";
    size_t len = strlen(line);
    // n arguments take at least 2n - 1 bytes of the line, and no argument
    // comes out longer than the bytes it was read from.
    size_t most_arguments = (len + 1) / 2;
    u64 pointer_bytes = (most_arguments + 1) * sizeof(char *);
    u64 block_bytes = pointer_bytes + len + most_arguments + 1;
    if (block_bytes > UINT32_MAX) return nullptr;
    char **vector = (char **)os_alloc((u32)block_bytes);
    if (!vector) return nullptr;
    char *out = (char *)vector + pointer_bytes;
    i64 count = 0;
    const char *at = line;

    // The program name: quotes only group, backslashes are plain.
    while (is_blank(*at)) at++;
    if (*at) {
        vector[count++] = out;
        bool quoted = false;
        for (; *at && (quoted || !is_blank(*at)); at++) {
            if (*at == '"') quoted = !quoted;
            else *out++ = *at;
        }
        *out++ = 0;
    }

    for (;;) {
        while (is_blank(*at)) at++;
        if (!*at) break;
        vector[count++] = out;
        bool quoted = false;
        for (;;) {
            size_t backslashes = 0;
            while (*at == '\\') {
                at++;
                backslashes++;
            }
            bool keep = true;
            if (*at == '"') {
                if (backslashes % 2 == 0) {
                    if (quoted && at[1] == '"') at++; // "" inside quotes: one quote
                    else {
                        keep = false;
                        quoted = !quoted;
                    }
                }
                backslashes /= 2;
            }
            for (; backslashes > 0; backslashes--) *out++ = '\\';
            if (!*at || (!quoted && is_blank(*at))) break;
            if (keep) *out++ = *at;
            at++;
        }
        *out++ = 0;
    }
    vector[count] = nullptr;
    return vector;
}
