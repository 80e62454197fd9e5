// Reading picture files into bitmaps.
#pragma once

#include "base/base_types.h"

enum : i32 {
    PICTURE_OK = 0,
    PICTURE_UNREADABLE = 1, // the file cannot be read or decoded, or holds no pixels
    PICTURE_TOO_SHORT = 2,  // 8 bytes or fewer
    PICTURE_TOO_LARGE = 3,  // a side above PICTURE_MAX_SIDE or more than PICTURE_MAX_PIXELS
};

// The largest picture taken, checked before any pixel storage is allocated,
// so a few bytes that claim a huge picture cannot take the memory it needs.
enum : i32 {
    PICTURE_MAX_SIDE = 16384,
    PICTURE_MAX_PIXELS = 1 << 26,
};

// Fills out (unchanged on failure) with RGBA-ordered pixels, the
// transparency flags and, for a picture that is not opaque, its run table
// (a block of its own, freed with os_free like the pixels).
i32 load_picture(Bitmap *out, Str path);
// Exchanges bytes 0 and 2 of every pixel, giving 0xAARRGGBB.
void swap_red_blue(Bitmap *bitmap);
