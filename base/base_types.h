// Fixed-width number names and the plain records every layer shares: the
// length-counted string, the pixel rectangle and the bitmap.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef float f32;
typedef double f64;

// Length-counted UTF-8 text. Every Str made by the platform layer has a zero
// byte after its text, so `data` also reads as a NUL-terminated string.
// The empty Str is {0, nullptr}.
struct Str {
    i64 len;
    char *data;
};

// A Str over a string literal, without its terminator in `len`.
#define STR_LIT(literal) (Str{(i64)sizeof(literal) - 1, (char *)(literal)})

// Bitmap flags, set once when a picture is loaded.
enum : u8 {
    BITMAP_HAS_TRANSPARENCY = 1, // some pixel has alpha below 255
    BITMAP_HAS_TRANSLUCENCY = 2, // some pixel has alpha strictly between 0 and 255
};

struct PixelRuns; // gfx/picture_runs.h

// 32-bit pixels, rows top-down and packed. Read as a little-endian u32 a pixel
// is 0xAARRGGBB with straight (not premultiplied) alpha.
struct Bitmap {
    i32 width;
    i32 height;
    u32 *pixels;
    i32 capacity; // bytes allocated for pixels
    u8 flags;
    // A loaded picture's opaque, transparent and mixed stretches per row, which
    // let the blits copy and skip instead of blending; null when not known.
    // Whoever changes the alpha bytes must drop it.
    const PixelRuns *runs = nullptr;
};

// Source rectangle of a blit, in the source bitmap's pixel coordinates.
struct Rect {
    i32 x, y, w, h;
};
