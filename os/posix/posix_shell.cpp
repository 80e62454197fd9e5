// The file-open dialog, the folder chooser and opening a path with its
// program on a POSIX desktop: the desktop portal where one runs, else the
// desktop's own programs (zenity or kdialog; xdg-open), each started without
// a shell.
#include "os/os_shell.h"
#include "os/posix/posix_portal.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

// How long os_open_in_shell waits for xdg-open to say whether it took the
// path; past that it is taken to be running the program in the foreground.
static const int SHELL_OPEN_VERDICT_MS = 1000;

// Starts argv[0], looked up in PATH, with standard input and standard error on
// /dev/null and standard output into a new pipe whose read end goes to
// *output (or /dev/null when output is null); new_session detaches the child
// from the caller's terminal. Returns the child's id, or -1 when it could not
// be started (for example because the program is not installed).
static pid_t posix_start_helper(const char *const *argv, int *output, bool new_session) {
    int pipe_ends[2] = {-1, -1};
    if (output && pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with no signal blocked and the usual actions, whatever
    // the calling thread has set up for itself.
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t child = -1;
    int failed = posix_spawnp(&child, argv[0], &actions, &attributes, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (output) {
        close(pipe_ends[1]);
        if (failed) close(pipe_ends[0]);
        else *output = pipe_ends[0];
    }
    return failed ? -1 : child;
}

// Waits for a child and returns its exit code, or -1 when a signal ended it.
static int posix_wait_for_exit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything a pipe delivers until its end, as a heap Str with a zero byte
// after it; the descriptor is closed.
static Str posix_read_until_end(int fd) {
    u32 capacity = 1024, len = 0;
    char *text = (char *)os_alloc(capacity);
    while (text) {
        if (len + 1 >= capacity) {
            char *grown = capacity < (1u << 30) ? (char *)os_realloc(text, capacity * 2) : nullptr;
            if (!grown) break;
            text = grown;
            capacity *= 2;
        }
        ssize_t got = read(fd, text + len, capacity - 1 - len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        len += (u32)got;
    }
    close(fd);
    if (!text) return Str{};
    text[len] = 0;
    return Str{len, text};
}

enum DialogOutcome : u8 {
    DIALOG_UNAVAILABLE, // the program is not installed
    DIALOG_CHOSEN,      // output holds what it printed
    DIALOG_DECLINED,    // cancelled, or the program failed
};

// Runs one dialog program to its end and collects what it printed.
static DialogOutcome posix_run_dialog(const char *const *argv, Str *output) {
    int fd = -1;
    pid_t child = posix_start_helper(argv, &fd, false);
    if (child < 0) return DIALOG_UNAVAILABLE;
    Str printed = posix_read_until_end(fd);
    int exit_code = posix_wait_for_exit(child);
    if (exit_code != 0 || printed.len == 0) {
        os_free_str(&printed);
        return DIALOG_DECLINED;
    }
    *output = printed;
    return DIALOG_CHOSEN;
}

static bool posix_desktop_prefers_kdialog() {
    const char *desktop = getenv("XDG_CURRENT_DESKTOP");
    return desktop && strstr(desktop, "KDE");
}

// Tries zenity and kdialog (KDE's own first on a KDE desktop) with their own
// argument lists, ended by a null entry.
static DialogOutcome posix_run_dialog_program(const char *const *zenity_argv,
                                              const char *const *kdialog_argv, Str *output) {
    const char *const *order[2] = {zenity_argv, kdialog_argv};
    if (posix_desktop_prefers_kdialog()) {
        order[0] = kdialog_argv;
        order[1] = zenity_argv;
    }
    for (const char *const *argv : order) {
        DialogOutcome outcome = posix_run_dialog(argv, output);
        if (outcome != DIALOG_UNAVAILABLE) return outcome;
    }
    return DIALOG_UNAVAILABLE;
}

// The dialog programs end their answer with a line feed and, for several
// files, put one between the paths; there the result has a zero byte instead.
static void posix_answer_to_paths(Str *printed, bool several) {
    if (printed->data[printed->len - 1] == '\n') printed->data[--printed->len] = 0;
    for (i64 i = 0; several && i < printed->len; i += 1) {
        if (printed->data[i] == '\n') printed->data[i] = 0;
    }
}

int os_open_file_dialog(Str *out, Str *initial_folder, u8 multiple) {
    printf("* ERROR_TODO * this WCHAR string shit needs to be fixed.\n");
    fflush(stdout);
    if (!out) return 1;

    const char *folder = initial_folder && initial_folder->data && initial_folder->data[0]
                             ? initial_folder->data
                             : nullptr;
    Str chosen = {};
    PortalOutcome portal = posix_portal_choose(&chosen, folder, multiple != 0, false);
    if (portal == PORTAL_CHOSEN) {
        *out = chosen;
        return 0;
    }
    if (portal != PORTAL_UNAVAILABLE) return 1;

    // zenity opens a folder named with a trailing '/'; kdialog takes it as it is.
    Str folder_argument = {};
    if (folder) {
        size_t folder_len = strlen(folder);
        bool has_slash = folder[folder_len - 1] == '/';
        char *text = (char *)os_alloc((u32)(folder_len + 13));
        if (text) {
            snprintf(text, folder_len + 13, "--filename=%s%s", folder, has_slash ? "" : "/");
            folder_argument = Str{(i64)strlen(text), text};
        }
    }
    const char *zenity_argv[6] = {"zenity", "--file-selection"};
    const char *kdialog_argv[6] = {"kdialog", "--getopenfilename", folder ? folder : "."};
    i32 zenity_count = 2, kdialog_count = 3;
    if (folder_argument.len > 0) zenity_argv[zenity_count++] = folder_argument.data;
    if (multiple) {
        zenity_argv[zenity_count++] = "--multiple";
        zenity_argv[zenity_count++] = "--separator=\n";
        kdialog_argv[kdialog_count++] = "--multiple";
        kdialog_argv[kdialog_count++] = "--separate-output";
    }
    DialogOutcome outcome = posix_run_dialog_program(zenity_argv, kdialog_argv, &chosen);
    os_free_str(&folder_argument);
    if (outcome != DIALOG_CHOSEN) return 1;
    posix_answer_to_paths(&chosen, multiple != 0);
    if (chosen.len == 0) {
        os_free_str(&chosen);
        return 1;
    }
    *out = chosen;
    return 0;
}

int os_browse_for_folder(Str *out) {
    if (!out) return 1;
    Str chosen = {};
    PortalOutcome portal = posix_portal_choose(&chosen, nullptr, false, true);
    if (portal == PORTAL_DECLINED) return 1;
    if (portal == PORTAL_NOT_LOCAL) return 2;
    if (portal == PORTAL_UNAVAILABLE) {
        const char *zenity_argv[] = {"zenity", "--file-selection", "--directory", nullptr};
        const char *kdialog_argv[] = {"kdialog", "--getexistingdirectory", nullptr};
        if (posix_run_dialog_program(zenity_argv, kdialog_argv, &chosen) != DIALOG_CHOSEN) return 1;
        posix_answer_to_paths(&chosen, false);
    }
    if (chosen.len == 0) {
        os_free_str(&chosen);
        return 1;
    }
    // The folder, a '/' and a zero byte, all three counted in len.
    i64 n = chosen.len;
    char *folder = (char *)os_alloc((u32)n + 2);
    if (!folder) {
        os_free_str(&chosen);
        return 1;
    }
    memcpy(folder, chosen.data, (size_t)n);
    folder[n] = '/';
    folder[n + 1] = 0;
    os_free_str(&chosen);
    *out = Str{n + 2, folder};
    return 0;
}

// Reaps a shell child that outlived the wait of os_open_in_shell.
static void *posix_reap_child(void *child) {
    posix_wait_for_exit((pid_t)(intptr_t)child);
    return nullptr;
}

static bool posix_looks_like_address(const char *path) {
    const char *colon = strstr(path, "://");
    return colon && colon != path && !memchr(path, '/', (size_t)(colon - path));
}

int os_open_in_shell(Str path) {
    if (!path.data || !path.data[0]) return 1;
    // A local path that does not exist is refused at once, as the shell refuses it.
    struct stat info;
    if (!posix_looks_like_address(path.data) && stat(path.data, &info) != 0) return 1;

    const char *argv[] = {"xdg-open", path.data, nullptr};
    pid_t child = posix_start_helper(argv, nullptr, true);
    if (child < 0) return 1;

    // xdg-open either hands the path on and ends (0 when it was taken) or, on
    // a desktop it does not know, runs the program itself until it closes.
    for (int waited = 0; waited < SHELL_OPEN_VERDICT_MS; waited += 10) {
        int status = 0;
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        if (ended < 0 && errno != EINTR) return 1;
        timespec pause = {0, 10 * 1000000};
        nanosleep(&pause, nullptr);
    }
    pthread_attr_t detached;
    pthread_attr_init(&detached);
    pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    pthread_t reaper;
    pthread_create(&reaper, &detached, posix_reap_child, (void *)(intptr_t)child);
    pthread_attr_destroy(&detached);
    return 0;
}
