// The blocking directory watcher on Linux, with inotify: one watch per folder
// of the watched tree, kept up to date as folders come and go.
#include "os/os_shell.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

// Folders report their new and departing subfolders too when the tree is watched.
static const u32 WATCH_FILE_EVENTS = IN_MODIFY;
static const u32 WATCH_TREE_EVENTS = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO;

// One watched folder: its path relative to the watched directory, "" for the
// directory itself, otherwise ending in '/'.
struct PosixWatch {
    int descriptor;
    Str relative;
};

struct PosixWatcher {
    int inotify;
    const char *root; // the watched directory as given
    bool subtree;
    Array watches;    // PosixWatch
    Array name;       // the text handed to the callback, grown as needed
};

static PosixWatch *posix_find_watch(PosixWatcher *watcher, int descriptor) {
    PosixWatch *watches = (PosixWatch *)watcher->watches.data;
    for (i32 i = 0; i < watcher->watches.count; i += 1) {
        if (watches[i].descriptor == descriptor) return &watches[i];
    }
    return nullptr;
}

static void posix_remove_watch_at(PosixWatcher *watcher, i32 index) {
    PosixWatch *watches = (PosixWatch *)watcher->watches.data;
    os_free_str(&watches[index].relative);
    watches[index] = watches[watcher->watches.count - 1];
    watcher->watches.count -= 1;
}

// Fills watcher->name with the given pieces and a zero byte; false when it cannot grow.
static bool posix_set_name(PosixWatcher *watcher, const char *a, const char *b, const char *c) {
    watcher->name.count = 0;
    const char *pieces[3] = {a, b, c};
    for (const char *piece : pieces) {
        i32 len = (i32)strlen(piece);
        if (len > 0 && !array_push(&watcher->name, 1, len, piece)) return false;
    }
    char zero = 0;
    if (!array_push(&watcher->name, 1, 1, &zero)) return false;
    watcher->name.count -= 1; // the zero byte stays after the text
    return true;
}

// Watches the folder at relative (ending in '/', or "") and, for a tree, every
// folder below it. Subfolders made while this runs are caught either by the
// listing or by the event of their parent, which is watched first. False when
// the folder itself cannot be watched.
static bool posix_watch_folder(PosixWatcher *watcher, const char *relative) {
    if (!posix_set_name(watcher, watcher->root, "/", relative)) return false;
    u32 mask = WATCH_FILE_EVENTS | IN_ONLYDIR | IN_DONT_FOLLOW | (watcher->subtree ? WATCH_TREE_EVENTS : 0);
    int descriptor = inotify_add_watch(watcher->inotify, (char *)watcher->name.data, mask);
    if (descriptor < 0) {
        // A subfolder may be gone again already; any other refusal loses its changes.
        if (relative[0] && errno != ENOENT) {
            printf("* WARNING * os_watch_directory_changes: changes in %s will not be reported (%s).\n",
                   (char *)watcher->name.data, strerror(errno));
            fflush(stdout);
        }
        return false;
    }
    PosixWatch *known = posix_find_watch(watcher, descriptor);
    Str copy = str_copy(relative, (i64)strlen(relative));
    if (known) {
        os_free_str(&known->relative);
        known->relative = copy;
    } else {
        PosixWatch watch = {descriptor, copy};
        array_push(&watcher->watches, sizeof(PosixWatch), 1, &watch);
    }
    if (!watcher->subtree) return true;

    DIR *folder = opendir((char *)watcher->name.data);
    if (!folder) return true;
    while (dirent *entry = readdir(folder)) {
        if (entry->d_type != DT_DIR || !strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        Str child = {};
        if (posix_set_name(watcher, relative, entry->d_name, "/")) {
            child = str_copy((char *)watcher->name.data, watcher->name.count);
        }
        if (child.data) posix_watch_folder(watcher, child.data);
        os_free_str(&child);
    }
    closedir(folder);
    return true;
}

// A folder left the tree: it and every folder below it are no longer watched.
static void posix_forget_folder(PosixWatcher *watcher, const char *relative) {
    size_t len = strlen(relative);
    PosixWatch *watches = (PosixWatch *)watcher->watches.data;
    for (i32 i = watcher->watches.count - 1; i >= 0; i -= 1) {
        if (watches[i].relative.len > 0 && !strncmp(watches[i].relative.data, relative, len)) {
            inotify_rm_watch(watcher->inotify, watches[i].descriptor);
            posix_remove_watch_at(watcher, i);
        }
    }
}

// Handles one event; false when the watched directory itself is gone.
static bool posix_handle_event(PosixWatcher *watcher, const inotify_event *event,
                               DirectoryChangeCallback callback) {
    if (event->mask & IN_Q_OVERFLOW) {
        printf("* WARNING * os_watch_directory_changes: the system dropped changes; some were not reported.\n");
        fflush(stdout);
        return true;
    }
    PosixWatch *watch = posix_find_watch(watcher, event->wd);
    if (!watch) return true;
    if (event->mask & IN_IGNORED) {
        bool root = watch->relative.len == 0;
        posix_remove_watch_at(watcher, (i32)(watch - (PosixWatch *)watcher->watches.data));
        return !root;
    }
    const char *name = event->len > 0 ? event->name : "";
    bool folder = (event->mask & IN_ISDIR) != 0;
    if (!posix_set_name(watcher, watch->relative.data, name, folder ? "/" : "")) return true;
    if (folder) {
        // The watch list may move while it changes, so the name is copied first.
        Str relative = str_copy((char *)watcher->name.data, watcher->name.count);
        if (relative.data && (event->mask & IN_MOVED_FROM)) posix_forget_folder(watcher, relative.data);
        else if (relative.data && (event->mask & (IN_CREATE | IN_MOVED_TO))) posix_watch_folder(watcher, relative.data);
        os_free_str(&relative);
        return true;
    }
    if (event->mask & IN_MODIFY) {
        Str changed = {watcher->name.count, (char *)watcher->name.data};
        callback(&changed);
    }
    return true;
}

void os_watch_directory_changes(Str directory, u8 subtree, DirectoryChangeCallback callback) {
    PosixWatcher watcher = {};
    watcher.inotify = inotify_init1(IN_CLOEXEC);
    watcher.root = directory.data;
    watcher.subtree = subtree != 0;
    array_init(&watcher.watches, sizeof(PosixWatch), 16);
    array_init(&watcher.name, 1, 256);
    bool watching = watcher.inotify >= 0 && directory.data && callback && posix_watch_folder(&watcher, "");
    if (!watching) {
        printf("ERROR: os_watch_directory_changes\n");
        fflush(stdout);
    }

    // Room for many events at once, aligned as the records are.
    alignas(inotify_event) char buffer[64 * 1024];
    while (watching) {
        ssize_t got = read(watcher.inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; watching && at < got;) {
            const inotify_event *event = (const inotify_event *)(buffer + at);
            watching = posix_handle_event(&watcher, event, callback);
            at += (ssize_t)sizeof(inotify_event) + event->len;
        }
    }

    while (watcher.watches.count > 0) posix_remove_watch_at(&watcher, watcher.watches.count - 1);
    os_free(watcher.watches.data);
    os_free(watcher.name.data);
    if (watcher.inotify >= 0) close(watcher.inotify);
}
