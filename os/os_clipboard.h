// The system clipboard: text in and out as UTF-8, a picture out as the bytes
// of a picture file (which the caller decodes), and the picture of a window
// or of the whole screen put on it. The game does not use it.
//
// "per OS" marks what each backend owes (os/win32/, os/x11/); "once" what is
// written a single time in os/os_clipboard_formats.cpp.
#pragma once

#include "os/os.h"

// --- per OS ----------------------------------------------------------------------
// The clipboard's text as UTF-8 with a zero byte after it, owned by the caller
// (os_free_str); the empty Str when there is none. Whatever another program
// put there, the text is well-formed UTF-8: it ends at the first zero
// character, and each ill-formed sequence reads as one U+FFFD.
Str os_get_clipboard_text();

// Results of os_set_clipboard_text.
enum : int {
    CLIPBOARD_SET_DONE = 0,
    CLIPBOARD_SET_NO_FIRST_BLOCK = 1,  // the first copy of the text could not be allocated
    CLIPBOARD_SET_NO_SECOND_BLOCK = 2, // the second copy could not be allocated
    CLIPBOARD_SET_NOT_TAKEN = 3,       // the clipboard could not be opened or would not take the text
};
// Puts the text (NUL-terminated) on the clipboard, ill-formed sequences as U+FFFD.
int os_set_clipboard_text(Str text);

// Lists the offered formats on standard output ("CLIP %i = %s"), then stores
// the first picture file it can get in out (owned by the caller) and returns 0;
// returns 1, leaving out untouched, when there is nothing usable.
int os_get_clipboard_picture(Str *out);

// Puts the picture of the window's client area on the clipboard, or of the
// whole screen when window is null.
void os_copy_window_to_clipboard(Window *window);

// --- once ------------------------------------------------------------------------
// Message printed whenever the clipboard cannot be opened for reading.
#define CLIPBOARD_OPEN_FAILED "* ERROR * Cannot open clipbeard\n"

// Well-formed UTF-8 of the NUL-terminated bytes, made as the UTF-16 conversion
// makes it (each maximal ill-formed subsequence one U+FFFD); owned by the
// caller (os_free_str), the empty Str when nothing is left or memory runs out.
Str clipboard_text_of_utf8(const char *bytes);

// Name of a standard clipboard format number, as the format listing prints it.
const char *clipboard_standard_format_name(u32 format);

// Length of the 14-byte file header that makes a device-independent bitmap
// block into a BMP file.
enum : i32 { BMP_FILE_HEADER_SIZE = 14 };
// A BMP file made from a device-independent bitmap block of `size` bytes: the
// file header followed by the block unchanged. The file header states the
// pixels' offset (after the info header and any colour masks or table) and
// the file's size (that offset plus the image size); `len` is the smaller of
// that size and the bytes held. Blocks of 40 bytes or less give the empty Str.
// Owned by the caller (os_free_str).
Str clipboard_bmp_from_dib(const u8 *block, i64 size);
