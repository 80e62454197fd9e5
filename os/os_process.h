// Child processes: a one-shot run that leaves the child alone or collects all
// it writes, and a kept child whose standard input the caller writes and whose
// output the caller polls. The Process record and the operations are
// implemented per OS (os/posix/, os/win32/); the failure messages and the
// splitting of a command line by the Windows rules once (os/).
//
// A command is one UTF-8 command line, read up to its zero byte. Windows hands
// it to the system as it is; POSIX splits it by the same rules into the
// program and its arguments and starts the program from PATH, never through a
// shell. The child's standard output and standard error share one pipe. A
// command longer than the system takes is refused as a failed start: above
// 32,766 UTF-16 units on Windows, above the system's limit on arguments on
// POSIX.
#pragma once

#include "base/base_types.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

// Largest piece of output handed to a ProcessOutputCallback at once.
static const i32 PROCESS_OUTPUT_CHUNK = 4096;

#ifdef _WIN32
// A kept child. The child's two ends are closed on the layer's side once the
// child holds them, so they read null after a start; the layer keeps its own
// two ends until os_close_process.
struct Process {
    HANDLE stdin_read;   // the child's end of its standard input
    HANDLE stdin_write;  // the layer's end: writes go here, waiting while the pipe is full
    HANDLE stdout_read;  // the layer's end of the output pipe: reads come from here
    HANDLE stdout_write; // the child's standard output and standard error
    u32 creation_flags;
    SECURITY_ATTRIBUTES security; // used for both pipes
    STARTUPINFOW startup;
    PROCESS_INFORMATION info;
};
#else
// A kept child. Every field is empty (-1 or 0) when the record holds none.
struct Process {
    int stdin_write; // the layer's end of the child's standard input (non-blocking; writes wait in poll)
    int stdout_read; // the layer's end of the output pipe (non-blocking)
    pid_t id;        // 0 when there is no child
    u8 reaped;       // the child has ended and its exit has been collected
};
#endif

// Receives one chunk of output (at most PROCESS_OUTPUT_CHUNK bytes, not
// zero-terminated), valid only during the call.
typedef void (*ProcessOutputCallback)(Str *chunk);

// --- implemented per OS ----------------------------------------------------------
// Starts a child. Without a callback it keeps the caller's standard streams and
// is left to itself (0 as soon as it started). With one, its standard input is
// at end-of-file from the start and everything it writes goes to the callback
// until its output ends; the call blocks until then. 0 started, 1 failed.
// `show` false keeps a console program from opening a console window (Win32).
int os_run_process(Str command, ProcessOutputCallback callback, u8 show);
// Starts a kept child into *process. 0 started; 1 failed, with the record left empty.
int os_start_process(Process *process, Str command, u8 show);
// Writes all n bytes to the child's input, waiting while its pipe is full: n,
// or -1 when the child no longer reads it (some of the bytes may have gone).
// A caller that reads the child's answers meanwhile does so on another thread.
int os_write_to_process(Process *process, int n, const void *bytes);
// Reads what is waiting, up to n bytes, without waiting: the count, 0 when
// nothing is waiting (also for good once the child's output has ended), -1 on failure.
int os_read_from_process(Process *process, int n, void *buffer);
bool os_is_process_running(Process *process);
// Win32: true when the child became idle for input within 5000 ms. POSIX has
// no such notion: true at once while the child runs.
bool os_wait_for_process_input_idle(Process *process);
// Ends the child if it still runs, collects it, closes every handle of the
// record and leaves it empty, so a second close does nothing.
void os_close_process(Process *process);

// --- implemented once --------------------------------------------------------------
// Prints the lines of a start that failed: `text` with the system's error code,
// the code's name or the system's text for it (code_name may be null), then
// the command, only its first kilobyte when it is longer.
void process_print_start_failure(const char *text, int code, const char *code_name, Str command);

// Splits a command line as the Windows C runtime does: the program name ends
// at the first blank outside quotes and takes no escapes; then blanks (space,
// tab) separate arguments, quotes group, "" inside quotes is one quote, and
// backslashes escape only before a quote (2n + 1 backslashes and a quote give
// n backslashes and a quote; 2n and a quote give n and a group boundary).
// Returns one heap block (free with os_free) of a null-ended pointer vector
// followed by the texts; its first entry is null when the line holds nothing.
// Null when memory runs out.
char **split_command_line(const char *line);
