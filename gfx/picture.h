// Reading picture files into bitmaps.
#pragma once

#include "base/base_types.h"

enum : i32 {
    PICTURE_OK = 0,
    PICTURE_UNREADABLE = 1, // the file cannot be read or decoded, or holds no pixels
    PICTURE_TOO_SHORT = 2,  // 8 bytes or fewer
    PICTURE_TOO_LARGE = 3,  // a side above PICTURE_MAX_SIDE or more than PICTURE_MAX_PIXELS
    // The header claims more pixels than the file's bytes can hold, even in
    // the densest coding of its format.
    PICTURE_HOLDS_TOO_LITTLE = 4,
};

// The largest picture taken, checked before any pixel storage is allocated,
// so a few bytes that claim a huge picture cannot take the memory it needs.
// Every one of the game's pictures has this bound: a background tile or a
// win picture as large as an 8K screen (8192 x 8192 is exactly the limit),
// a card atlas of 14 x 4 cards of over 1,000 pixels a side.
enum : i32 {
    PICTURE_MAX_SIDE = 16384,
    PICTURE_MAX_PIXELS = 1 << 26,
};

// Fills out (unchanged on failure) with RGBA-ordered pixels, the
// transparency flags and, for a picture that is not opaque, its run table
// (a block of its own, freed with os_free like the pixels).
i32 load_picture(Bitmap *out, Str path);
// Sets the transparency flags and, for a picture that is not opaque, the run
// table (none when there is no memory for it) of a bitmap whose pixels are set.
void set_picture_transparency(Bitmap *bitmap);
// Exchanges bytes 0 and 2 of every pixel, giving 0xAARRGGBB.
void swap_red_blue(Bitmap *bitmap);
