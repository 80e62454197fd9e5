// The desktop shell and the system loader: the file-open dialog and the folder
// chooser, opening a path with its associated program, a blocking watcher of
// changed files, and code libraries loaded at run time. Every operation is
// implemented per OS (os/posix/, os/win32/). Paths are UTF-8 with '/' both ways.
#pragma once

#include "base/base_types.h"

// --- dialogs -------------------------------------------------------------------
// Asks the user for a file to open, starting in initial_folder (its data may be
// null). Returns 0 when a file was chosen: out then holds a heap Str the caller
// frees with os_free_str. With multiple set and several files chosen, out holds
// every full path, each followed by a zero byte; len counts the bytes up to the
// zero after the last one. Returns 1 when cancelled or failed, leaving out as it was.
int os_open_file_dialog(Str *out, Str *initial_folder, u8 multiple);

// Asks the user for a folder. 0: out holds a heap Str of the folder followed by
// "/" and a zero byte, len counting both; 1: cancelled or failed; 2: the chosen
// item has no file-system path. out is written only on 0.
int os_browse_for_folder(Str *out);

// Opens a document, folder or address with the program the desktop associates
// with it. 0 when the desktop accepted it, 1 when not. Does not wait for the program.
int os_open_in_shell(Str path);

// --- directory watching ----------------------------------------------------------
// Receives the name of one modified file relative to the watched directory,
// UTF-8 with '/' separators and a zero byte after it; valid only during the call.
typedef void (*DirectoryChangeCallback)(Str *name);

// Blocks the calling thread, calling callback on it for every file in directory
// (and, with subtree set, in every folder below it) whose contents were written.
// Files created, removed or renamed are not reported. Win32 also reports a
// folder whose entries changed, as the system marks it modified. Changes that the system
// dropped because its queue overflowed are reported with a warning line.
// Returns only when watching fails, for example when the directory is removed;
// prints "ERROR: os_watch_directory_changes" when it cannot be opened.
void os_watch_directory_changes(Str directory, u8 subtree, DirectoryChangeCallback callback);

// --- libraries -------------------------------------------------------------------
struct Library {
    void *module; // the system's handle of the loaded module, or null
    u8 loaded;    // 1 when the load succeeded
};

Library os_load_library(Str path); // every reference resolved at load time
void os_free_library(Library library);  // nothing when the load had failed
// The named export (name.data up to its zero byte), or null; null without asking
// the system when the library is not loaded.
void *os_get_library_symbol(Library library, Str name);
