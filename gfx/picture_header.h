// What a picture file's header claims, judged before the decoder reads the
// file: headers the decoder would misread, and sizes that the file's bytes
// cannot hold or the game cannot use.
#pragma once

#include "base/base_types.h"

// PICTURE_OK when the decoder may read the bytes, else the refusal
// (PICTURE_UNREADABLE, PICTURE_TOO_LARGE or PICTURE_HOLDS_TOO_LITTLE).
i32 judge_picture_header(const u8 *bytes, i64 length);
// The same for the size the decoder read from the header: beyond the limits,
// or more pixels than the format's densest coding fits in `length` bytes.
i32 judge_picture_size(const u8 *bytes, i64 length, i64 width, i64 height);
