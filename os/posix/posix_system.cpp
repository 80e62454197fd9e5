// Process set-up, the monotonic clock, sleeps, system facts, standard output
// and the fatal error on POSIX systems.
#include "os/posix/posix_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "os/os.h"

// Nanosecond ticks of CLOCK_MONOTONIC.
static u64 tick_frequency;

void os_init_process() {
    tick_frequency = 1000000000ull;
    // Logging never fails as far as its callers can tell: with standard output
    // piped into a program that has exited, a write then fails with EPIPE and
    // is dropped, instead of the signal ending the process.
    signal(SIGPIPE, SIG_IGN);
    // The layer's printf lines and the log's direct writes share standard
    // output; writing printf's lines unbuffered keeps them in the order they
    // were written. (Switching to line buffering takes effect only at the
    // next flush when something was printed before.)
    setvbuf(stdout, nullptr, _IONBF, 0);
}

u64 os_get_ticks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (u64)now.tv_sec * 1000000000ull + (u64)now.tv_nsec;
}

u64 os_ticks_to_microseconds(u64 ticks) { return ticks_to_microseconds(ticks, tick_frequency); }

u64 os_get_time_microseconds() { return os_ticks_to_microseconds(os_get_ticks()); }

static void posix_sleep_ms(i64 milliseconds) {
    if (milliseconds <= 0) {
        sched_yield(); // like a zero sleep elsewhere: give up the rest of the time slice
        return;
    }
    timespec wait = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void os_sleep_microseconds(u32 duration) { posix_sleep_ms(duration / 1000); }
void os_sleep_milliseconds(i32 duration) { posix_sleep_ms(duration); }
void os_sleep_seconds(i32 duration) { posix_sleep_ms((i64)duration * 1000); }

i32 os_get_cpu_core_count() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (i32)count : 1;
}

// True for "memory" followed by digits only.
static bool posix_is_memory_block(const char *name) {
    if (strncmp(name, "memory", 6) != 0 || !name[6]) return false;
    for (const char *at = name + 6; *at; at++) {
        if (*at < '0' || *at > '9') return false;
    }
    return true;
}

u64 posix_memory_from_blocks(const char *folder) {
    char path[4096];
    snprintf(path, sizeof(path), "%s/block_size_bytes", folder);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0) return 0;
    char *end = nullptr;
    u64 block_size = strtoull(text, &end, 16);
    if (end == text || (*end && *end != '\n')) return 0;

    DIR *listing = opendir(folder);
    if (!listing) return 0;
    u64 blocks = 0;
    while (struct dirent *entry = readdir(listing)) {
        if (posix_is_memory_block(entry->d_name)) blocks++;
    }
    closedir(listing);
    return blocks * block_size;
}

// The memory blocks count what is installed, as the other platform reports
// it; the pages the kernel manages leave out what firmware and the kernel
// itself keep, so a 24 GiB machine would show 23 GB.
u64 os_get_installed_memory() {
    u64 installed = posix_memory_from_blocks("/sys/devices/system/memory");
    if (installed) return installed;
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return (u64)pages * (u64)page_size;
}

void os_write_stdout(i64 length, const void *bytes) {
    const char *at = (const char *)bytes;
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, at, (size_t)length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return; // no usable standard output: dropped silently
        at += written;
        length -= written;
    }
}

void os_fatal_error(const char *message) {
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
    abort();
}
