// The program's log on standard output.
#pragma once

// printf-style (stb_sprintf dialect); adds nothing. Returns the characters produced.
int log_message(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
