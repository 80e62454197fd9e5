// Child processes on POSIX: the command line is split by the Windows rules and
// the program started with posix_spawnp, never through a shell. Every pipe end
// is close-on-exec and the child keeps only descriptors 0 to 2; every child is
// collected once it has ended, so none is left behind as a zombie.
#include "os/os_process.h"

#include "base/base_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static const Process POSIX_NO_PROCESS = {-1, -1, 0, 0};

// A close-on-exec pipe; the end named by nonblocking_end (0, 1, or -1 for
// none) never waits.
static bool posix_make_pipe(int ends[2], int nonblocking_end) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        printf("* NOTE * Failed CreatePipe\n");
        return false;
    }
    if (nonblocking_end >= 0) {
        int flags = fcntl(ends[nonblocking_end], F_GETFL);
        if (flags < 0 || fcntl(ends[nonblocking_end], F_SETFL, flags | O_NONBLOCK) != 0) {
            close(ends[0]);
            close(ends[1]);
            printf("* NOTE * Failed CreatePipe\n");
            return false;
        }
    }
    return true;
}

static void posix_close(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Starts the command with the given descriptors as the child's standard input
// and output (-1 for both: the caller's own streams). Returns the child's id,
// or 0 after printing the failure lines that begin with failure_text.
static pid_t posix_spawn_command(Str command, int input, int output, const char *failure_text) {
    char **argv = split_command_line(command.data);
    if (!argv) {
        process_print_start_failure(failure_text, ENOMEM, nullptr, command);
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    // The child inherits nothing of the caller's beyond the standard streams.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Nor the calling thread's blocked signals or its handlers' dispositions.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    // An empty line names no program: reported as a program that is not there.
    int failed = argv[0] ? posix_spawnp(&child, argv[0], &actions, &attributes, argv, environ) : ENOENT;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    os_free(argv);
    if (failed) {
        process_print_start_failure(failure_text, failed, failed == ENOENT ? "ERROR_FILE_NOT_FOUND" : strerror(failed),
                                    command);
        return 0;
    }
    return child;
}

// Collects an ended child; returns false when `wait` is off and it still runs.
static bool posix_collect(pid_t child, bool wait) {
    for (;;) {
        int status;
        pid_t got = waitpid(child, &status, wait ? 0 : WNOHANG);
        if (got < 0 && errno == EINTR) continue;
        // ECHILD: someone else (a SIGCHLD set to be ignored) has collected it.
        return got != 0;
    }
}

static void *posix_collector_main(void *child) {
    posix_collect((pid_t)(intptr_t)child, true);
    return nullptr;
}

// Collects a child that may run on, from a small detached thread of its own.
// When no thread can be made the caller waits for the child instead.
static void posix_collect_later(pid_t child) {
    if (posix_collect(child, false)) return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t collector;
    bool started = pthread_create(&collector, &attributes, posix_collector_main, (void *)(intptr_t)child) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) posix_collect(child, true);
}

int os_run_process(Str command, ProcessOutputCallback callback, u8 show) {
    (void)show; // POSIX programs open no console window of their own
    if (!callback) {
        pid_t child = posix_spawn_command(command, -1, -1, "* NOTE * Error starting process!!, %i (");
        if (!child) return 1;
        posix_collect_later(child);
        return 0;
    }

    int output[2], input[2];
    if (!posix_make_pipe(output, -1)) return 1;
    if (!posix_make_pipe(input, -1)) {
        close(output[0]);
        close(output[1]);
        return 1;
    }
    pid_t child = posix_spawn_command(command, input[0], output[1],
                                      "* NOTE * Error starting process (with callback path)!, %i (");
    // Only the read end of the output stays: the child reads end-of-file at
    // once, and the output ends when the child and its heirs close theirs.
    close(output[1]);
    close(input[0]);
    close(input[1]);
    if (!child) {
        close(output[0]);
        return 1;
    }

    char buffer[PROCESS_OUTPUT_CHUNK];
    for (;;) {
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        Str chunk = {got, buffer};
        callback(&chunk);
    }
    close(output[0]);
    posix_collect_later(child);
    return 0;
}

int os_start_process(Process *process, Str command, u8 show) {
    (void)show;
    *process = POSIX_NO_PROCESS;
    int output[2], input[2];
    if (!posix_make_pipe(output, 0)) return 1;
    if (!posix_make_pipe(input, 1)) {
        close(output[0]);
        close(output[1]);
        return 1;
    }
    pid_t child = posix_spawn_command(command, input[0], output[1], "* NOTE * Error starting process!, %i (");
    // The child holds its own ends now; without the layer's copies a write to a
    // child that has gone fails instead of filling the pipe, and its output ends.
    close(output[1]);
    close(input[0]);
    if (!child) {
        close(output[0]);
        close(input[1]);
        return 1;
    }
    process->stdin_write = input[1];
    process->stdout_read = output[0];
    process->id = child;
    return 0;
}

int os_write_to_process(Process *process, int n, const void *bytes) {
    if (process->id <= 0 || process->stdin_write < 0 || n < 0 || (n > 0 && !bytes)) return -1;
    if (n == 0) return 0;
    // A write to a pipe nobody reads raises SIGPIPE, which would end the
    // caller: it is held back on this thread and, when it came from this
    // write, taken off again.
    sigset_t pipe_signal, previous, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigpending(&pending);
    bool already_pending = sigismember(&pending, SIGPIPE);

    // The layer's end never blocks, so a full pipe is waited out here, until
    // the child has taken everything or has gone.
    int written = 0;
    int error = 0;
    while (written < n) {
        ssize_t put = write(process->stdin_write, (const u8 *)bytes + written, (size_t)(n - written));
        if (put > 0) {
            written += (int)put;
        } else if (put < 0 && errno == EAGAIN) {
            pollfd room = {process->stdin_write, POLLOUT, 0};
            poll(&room, 1, -1);
        } else if (put < 0 && errno != EINTR) {
            error = errno;
            break;
        }
    }
    if (error == EPIPE && !already_pending) {
        timespec no_wait = {0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error ? -1 : n;
}

int os_read_from_process(Process *process, int n, void *buffer) {
    if (process->id <= 0 || process->stdout_read < 0 || n < 0 || (n > 0 && !buffer)) return -1;
    if (n == 0) return 0;
    ssize_t got;
    do {
        got = read(process->stdout_read, buffer, (size_t)n);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) return (int)got; // 0 also once the output has ended
    return errno == EAGAIN ? 0 : -1;
}

bool os_is_process_running(Process *process) {
    if (process->id <= 0 || process->reaped) return false;
    if (!posix_collect(process->id, false)) return true;
    process->reaped = 1;
    return false;
}

bool os_wait_for_process_input_idle(Process *process) { return os_is_process_running(process); }

void os_close_process(Process *process) {
    if (process->id > 0 && os_is_process_running(process)) {
        kill(process->id, SIGKILL);
        posix_collect(process->id, true);
    }
    posix_close(&process->stdin_write);
    posix_close(&process->stdout_read);
    *process = POSIX_NO_PROCESS;
}
