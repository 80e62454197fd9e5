// Strings: UTF-8 <-> UTF-16 conversion, the process facts that are strings
// (program directory and file name, command line, desktop folder, the user's
// own places) and paths beside the program. Conversion and path joining are implemented once
// (base/base_str.cpp); the process facts per OS (base/posix/, base/win32/).
#pragma once

#include "base/base_types.h"

// --- implemented once -------------------------------------------------------
// Converts NUL-terminated UTF-8 and returns the number of UTF-16 units it makes
// (terminator not counted). Writes at most `capacity` units to `out` (may be
// null to measure). Malformed input: each maximal ill-formed subsequence
// becomes one U+FFFD, so every backend converts alike.
i32 utf8_to_utf16(const char *utf8, u16 *out, i32 capacity);
// Converts NUL-terminated UTF-16 and returns the number of UTF-8 bytes it makes
// (terminator not counted); writes at most `capacity` bytes to `out` (may be
// null). An unpaired surrogate becomes U+FFFD.
i32 utf16_to_utf8(const u16 *utf16, char *out, i32 capacity);

// Heap copy of the UTF-16 form, followed by two zero units; the caller frees
// it with os_free. `units` (may be null) receives the count without terminator.
u16 *os_utf8_to_utf16(const char *utf8, i32 *units);
// Heap Str of the UTF-8 form with a zero byte after it; free with os_free_str.
Str os_utf16_to_utf8(const u16 *utf16);

// Frees data when set and leaves the Str empty.
void os_free_str(Str *s);
// Heap copy of `len` bytes with a zero byte after them.
Str str_copy(const char *bytes, i64 len);
// Replaces every backslash by '/', in place.
void str_use_forward_slashes(Str s);
// Length of `text` without its trailing blanks (code 32 only).
i64 str_len_without_trailing_spaces(const char *text, i64 len);

// The program directory followed by each piece up to the first of length 0;
// a new heap Str the caller frees with os_free_str.
Str os_make_program_path(const Str *pieces);
// The program directory followed by `relative`, or the empty Str when the
// program directory is unknown, so that no file beside the working directory
// is ever taken for one beside the program. Free with os_free_str.
Str program_file_path(Str relative);
// Splits the program's full path at its last '/' into the directory (ending
// in '/') and the file name, and fills each of the two caches that is still
// empty, so a copy once handed out is never replaced. A path without '/'
// fills neither.
void program_path_fill_caches(Str path, Str *directory, Str *file_name);

// --- implemented per OS (cached on first request, never freed, unless told) --
Str os_get_program_directory(); // ends in "/"
Str os_get_program_file_name(); // without its directory
Str os_get_command_line();      // without trailing blanks
Str os_get_desktop_directory(); // without trailing "/"; empty when unknown, asked again next time
// The user's own places, each a new heap Str without trailing "/" that the
// caller frees with os_free_str, and empty when unknown: for the files a
// program writes ($XDG_STATE_HOME or ~/.local/state; the local application
// data folder on Windows), and for its settings ($XDG_CONFIG_HOME or
// ~/.config; the roaming application data folder).
Str os_get_state_directory();
Str os_get_config_directory();
