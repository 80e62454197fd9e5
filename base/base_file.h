// Whole-file and positioned file access, directories and the process-wide
// last-error record. Implemented per OS (base/posix/, base/win32/), apart
// from the pieces marked "once" (base/base_file.cpp).
// Paths are Str whose data is NUL-terminated UTF-8 with '/' separators; a
// path whose data is null names no file and every operation on it fails.
#pragma once

#include "base/base_types.h"

// Once: the record itself.
struct LastError {
    u32 code;       // the system's error number; 0 means none
    char text[512]; // the system's text for code, NUL-terminated; empty when code is 0
};
extern LastError last_error;

// Called for each entry of os_list_directory; `name` is valid during the call only.
typedef void (*FileVisitor)(Str *name, u64 size, bool is_directory);

// Result codes of the writing and positioned operations: 0 success, then the
// step that failed.
enum : i32 {
    FILE_OK = 0,
    FILE_OPEN_FAILED = 1,
    FILE_WRITE_FAILED = 2,    // os_write_entire_file
    FILE_SEEK_FAILED = 2,     // os_read_file_at, os_write_file_at, os_set_file_size
    FILE_TRANSFER_FAILED = 3, // the read, write or end-setting step of the same three
};

// Contents with len = file size and data = a block of len + ((len + 1) % 64) + 1
// bytes, zero from len on. Empty Str ({0, null}) when the file was not read.
Str os_read_entire_file(Str path);
void os_free_file_contents(Str *contents); // once
// Once: bytes of the contents block for a file of `size` bytes.
u64 file_contents_block_size(u64 size);
// Creates or opens without truncating, writes count bytes at the start: 0, 1 or 2.
i32 os_write_entire_file(Str path, i32 count, const void *bytes);
i32 os_read_file_at(Str path, i64 offset, u32 count, void *buffer);      // 0 to 3
i32 os_write_file_at(Str path, i32 offset, i32 count, const void *bytes); // 0 to 3
i64 os_get_file_size(Str path); // -1 when it cannot be opened or measured
bool os_file_exists(Str path);  // a file that can be opened for reading
bool os_path_exists(Str path);  // a file or directory
// Whether a new file could be made in the directory now, by this process
// (its rights, the folder's and the volume's).
bool os_can_create_file_in(Str directory);
i32 os_copy_file(Str source, Str destination); // replaces an existing destination; 0 or 1
i32 os_delete_file(Str path);                  // 0 or 1
i32 os_move_file(Str source, Str destination); // fails on an existing destination; 0 or 1
// Gives source the destination's name in one step, replacing what is there:
// a reader sees the old file or the new one, never a part; 0 or 1.
i32 os_replace_file(Str source, Str destination);
i32 os_set_file_size(Str path, i64 size);      // 0 to 3
i32 os_make_directory(Str path);   // 0 also when something exists at the path
i32 os_remove_directory(Str path); // 0 also when nothing exists at the path
// Calls visitor for each entry but "." and ".."; `directory.len` is used.
void os_list_directory(Str directory, FileVisitor visitor);
void os_record_last_error();   // the system's current error code and text into last_error
Str os_get_last_error_text();  // once: over last_error.text, or empty when the code is 0
