// Reading picture files into bitmaps through the image decoder, with their
// transparency flags and run tables, and the colour order change the blits
// and the presentation expect.
#include "gfx/picture.h"

#include <limits.h>
#include <string.h>
#include <stb_image.h>

#include "base/base_file.h"
#include "base/base_memory.h"
#include "gfx/picture_runs.h"

// The largest pixel storage a bitmap's i32 capacity can state as a power of two.
static const u64 MAX_PICTURE_BYTES = 1u << 30;

// Beyond what any of the game's pictures needs: most likely a header that lies.
static bool picture_size_too_large(int width, int height)
{
    return width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE || (i64)width * height > PICTURE_MAX_PIXELS;
}

// Flags from the alpha bytes of RGBA pixels. The first partly transparent
// pixel settles both bits, so the scan stops there.
static u8 scan_transparency(const u8 *rgba, u64 pixel_count)
{
    u8 flags = 0;
    for (u64 i = 0; i < pixel_count; i++) {
        u8 alpha = rgba[i * 4 + 3];
        if (alpha == 255) continue;
        flags |= BITMAP_HAS_TRANSPARENCY;
        if (alpha != 0) return flags | BITMAP_HAS_TRANSLUCENCY;
    }
    return flags;
}

i32 load_picture(Bitmap *out, Str path)
{
    Str file = os_read_entire_file(path);
    if (!file.data) return PICTURE_UNREADABLE;
    if (file.len <= 8) {
        os_free_file_contents(&file);
        return PICTURE_TOO_SHORT;
    }
    // The decoder takes the length as an int.
    if (file.len > INT_MAX) {
        os_free_file_contents(&file);
        return PICTURE_UNREADABLE;
    }

    // The header's size is judged before decoding; the decoder itself refuses
    // a side above the limit ("too large"), also where the header is not read.
    int width = 0, height = 0, channels_in_file = 0;
    if (stbi_info_from_memory((const stbi_uc *)file.data, (int)file.len, &width, &height, &channels_in_file) &&
        picture_size_too_large(width, height)) {
        os_free_file_contents(&file);
        return PICTURE_TOO_LARGE;
    }
    stbi_uc *decoded = stbi_load_from_memory((const stbi_uc *)file.data, (int)file.len, &width, &height,
                                             &channels_in_file, 4);
    os_free_file_contents(&file);
    if (!decoded) {
        const char *reason = stbi_failure_reason();
        return reason && strcmp(reason, "too large") == 0 ? PICTURE_TOO_LARGE : PICTURE_UNREADABLE;
    }
    // A picture without pixels is none; the size check repeats for a format
    // whose header could not be read on its own.
    i32 refused = width <= 0 || height <= 0             ? PICTURE_UNREADABLE
                  : picture_size_too_large(width, height) ? PICTURE_TOO_LARGE
                                                          : PICTURE_OK;
    if (refused != PICTURE_OK) {
        stbi_image_free(decoded);
        return refused;
    }

    u64 bytes = (u64)width * (u64)height * 4;
    u32 capacity = bytes <= MAX_PICTURE_BYTES ? next_power_of_two((u32)bytes) : 0;
    u32 *pixels = capacity ? (u32 *)os_alloc(capacity) : nullptr;
    if (!pixels) {
        stbi_image_free(decoded);
        return PICTURE_UNREADABLE;
    }
    memcpy(pixels, decoded, (size_t)bytes);
    u8 flags = scan_transparency(decoded, bytes / 4);
    stbi_image_free(decoded);

    // Only pictures with holes or soft edges have anything to gain from runs;
    // without the table (no storage for it) the blits take the flags' path.
    const PixelRuns *runs = flags ? make_pixel_runs(pixels, width, height) : nullptr;
    *out = Bitmap{width, height, pixels, (i32)capacity, flags, runs};
    return PICTURE_OK;
}

void swap_red_blue(Bitmap *bitmap)
{
    u8 *bytes = (u8 *)bitmap->pixels;
    i64 pixel_count = (i64)bitmap->width * bitmap->height;
    for (i64 i = 0; i < pixel_count; i++) {
        u8 first = bytes[i * 4];
        bytes[i * 4] = bytes[i * 4 + 2];
        bytes[i * 4 + 2] = first;
    }
}
