// Starts and stops private Xvfb servers (and openbox on them) for the
// end-to-end tests; see harness.h.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Everything runs in the calling thread, polling against deadlines on the monotonic clock.
// start_virtual_display forks the server, learns its number through a pipe, connects to it, and
// with a window manager asked for waits first for its check window and then for a framed probe
// window. The VirtualDisplay record carries the process ids, so a failure after the server's fork
// is undone by stop_virtual_display, which skips ids that are 0. DISPLAY has to be set before
// openbox is forked, since openbox learns its server from the environment.
static const int harness_start_timeout_ms = 30000;
// Counted per process: a display whose server and window manager both ignore SIGTERM takes about
// 20 seconds to stop.
static const int harness_stop_timeout_ms = 10000;

static long long harness_now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// tv_nsec must stay below one billion, hence the split: 1500 ms becomes 1 s and 500000000 ns. A
// signal may end the sleep early, which the callers' deadline loops tolerate.
static void harness_pause_ms(int ms) {
    timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Sends SIGTERM, waits for the process to go, and falls back to SIGKILL.
static void harness_kill_and_reap(int *pid) {
    // Makes a second stop do nothing, and keeps kill() from getting 0, which would signal the
    // whole process group.
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    long long deadline = harness_now_ms() + harness_stop_timeout_ms;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(*pid, &status, WNOHANG);
        // ECHILD means the child was reaped before, as harness_process_alive does when it finds it
        // ended.
        if (done == *pid || (done < 0 && errno == ECHILD)) break;
        if (harness_now_ms() > deadline) {
            kill(*pid, SIGKILL);
            waitpid(*pid, &status, 0);
            break;
        }
        harness_pause_ms(10);
    }
    *pid = 0;
}

// waitpid gives 0 while the child runs. Once it has ended, this call also reaps it.
static bool harness_process_alive(int pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Child side of a fork: stdin from /dev/null, stdout and stderr to /dev/null.
static void harness_quiet_child() {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        // With a standard stream closed in the parent, open() may return 0, 1 or 2, which must
        // stay open.
        if (null_fd > 2) close(null_fd);
    }
}

// Reads the display number that Xvfb writes to -displayfd once it is ready.
static bool harness_read_display_number(int fd, int server_pid, int *number) {
    char text[32] = {};
    size_t used = 0;
    long long deadline = harness_now_ms() + harness_start_timeout_ms;
    // One byte stays 0 so that strtol finds an end.
    while (used < sizeof(text) - 1) {
        long long left = deadline - harness_now_ms();
        if (left <= 0) return false;
        pollfd wait_for = {fd, POLLIN, 0};
        // Short slices let the loop look at the server and the deadline between waits.
        int ready = poll(&wait_for, 1, (int)(left < 200 ? left : 200));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) {
            if (!harness_process_alive(server_pid)) return false;
            continue;
        }
        ssize_t got = read(fd, text + used, sizeof(text) - 1 - used);
        if (got <= 0) return false; // the server closed the pipe without a number
        used += (size_t)got;
        // The number may come in pieces: "9" and then "9\n" is 99, so reading goes on to the
        // newline.
        if (memchr(text, '\n', used)) break;
    }
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || value < 0) return false;
    *number = (int)value;
    return true;
}

static Display *harness_connect(const char *name) {
    long long deadline = harness_now_ms() + harness_start_timeout_ms;
    for (;;) {
        Display *connection = XOpenDisplay(name);
        if (connection) return connection;
        if (harness_now_ms() > deadline) return nullptr;
        harness_pause_ms(20);
    }
}

// The window manager has taken the screen once the root names a check window
// that names itself (a stale property from a previous manager does not).
static bool harness_window_manager_ready(Display *connection) {
    Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    Window root = DefaultRootWindow(connection);
    Window child = 0;
    for (int step = 0; step < 2; step++) {
        Window holder = step == 0 ? root : child;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // A stale root property can name a window that is gone. The BadWindow error then needs the
        // caller's harness_ignore_x_errors, as Xlib's default handler ends the process.
        int result = XGetWindowProperty(connection, holder, check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data);
        Window named = 0;
        // Xlib hands format 32 items over as longs, also where a long has 64 bits.
        if (result == Success && data && type == XA_WINDOW && format == 32 && count == 1)
            named = (Window)((unsigned long *)data)[0];
        if (data) XFree(data);
        if (!named) return false;
        if (step == 0) child = named;
        else return named == child;
    }
    return false;
}

static int harness_ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// NOTE: openbox names its check window before it has finished starting, and
// the windows mapped in between are never framed. It is only ready once a
// probe window, mapped again now and then, comes back with a frame.
static bool harness_window_manager_frames_windows(Display *connection) {
    Atom extents = XInternAtom(connection, "_NET_FRAME_EXTENTS", False);
    Window probe = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    long long deadline = harness_now_ms() + harness_start_timeout_ms;
    for (int attempt = 0; !framed && harness_now_ms() < deadline; attempt++) {
        // Attempts 0, 10, 20 and so on map the probe, about every 200 ms.
        if (attempt % 10 == 0) XMapWindow(connection, probe);
        XSync(connection, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(connection, probe, extents, 0, 4, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        framed = data && count == 4;
        if (data) XFree(data);
        if (!framed) harness_pause_ms(20);
    }
    XDestroyWindow(connection, probe);
    // Brings in late errors while the caller's ignoring handler is still installed.
    XSync(connection, False);
    return framed;
}

bool start_virtual_display(VirtualDisplay *display, int width, int height,
                           bool window_manager, bool listen_tcp) {
    // Zero process ids let stop_virtual_display run after a failure further down.
    memset(display, 0, sizeof(*display));
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

    char screen[64];
    snprintf(screen, sizeof(screen), "%dx%dx24", width, height);
    char fd_text[16];
    snprintf(fd_text, sizeof(fd_text), "%d", pipe_fds[1]);

    pid_t server = fork();
    if (server < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (server == 0) {
        harness_quiet_child();
        fcntl(pipe_fds[1], F_SETFD, 0); // the number pipe must survive exec
        // -noreset keeps the server from resetting when its last client leaves, as this function's
        // own connection may be.
        const char *args[] = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen,
                              listen_tcp ? "-listen" : "-nolisten", "tcp",
                              "-noreset", nullptr};
        execvp("Xvfb", (char **)args);
        // _exit skips the parent's exit handlers and the buffered output copied by fork.
        _exit(127);
    }
    // With this end open here, a dead server would not show as end of file on the pipe.
    close(pipe_fds[1]);
    display->server_pid = server;
    bool have_number = harness_read_display_number(pipe_fds[0], server, &display->number);
    close(pipe_fds[0]);
    if (!have_number) {
        stop_virtual_display(display);
        return false;
    }
    snprintf(display->name, sizeof(display->name), "%s:%d", listen_tcp ? "127.0.0.1" : "",
             display->number);
    setenv("DISPLAY", display->name, 1);

    Display *connection = harness_connect(display->name);
    if (!connection) {
        stop_virtual_display(display);
        return false;
    }

    if (window_manager) {
        pid_t manager = fork();
        if (manager < 0) {
            // The connection goes before its server: Xlib ends the process on a broken connection.
            XCloseDisplay(connection);
            stop_virtual_display(display);
            return false;
        }
        if (manager == 0) {
            harness_quiet_child();
            const char *args[] = {"openbox", "--sm-disable", nullptr};
            execvp("openbox", (char **)args);
            _exit(127);
        }
        display->window_manager_pid = manager;
        XErrorHandler previous = XSetErrorHandler(harness_ignore_x_errors);
        bool ready = false;
        long long deadline = harness_now_ms() + harness_start_timeout_ms;
        // A missing openbox exits with 127, so the liveness check ends the wait early.
        while (!ready && harness_now_ms() < deadline && harness_process_alive(manager)) {
            ready = harness_window_manager_ready(connection);
            if (!ready) harness_pause_ms(20);
        }
        ready = ready && harness_window_manager_frames_windows(connection);
        XSetErrorHandler(previous);
        if (!ready) {
            XCloseDisplay(connection);
            stop_virtual_display(display);
            return false;
        }
    }
    XCloseDisplay(connection);
    return true;
}

void stop_virtual_display(VirtualDisplay *display) {
    harness_kill_and_reap(&display->window_manager_pid);
    harness_kill_and_reap(&display->server_pid);
}
