// Reading picture files into bitmaps through the image decoder, with their
// transparency flags and run tables, and the colour order change the blits
// and the presentation expect.
#include "gfx/picture.h"

#include <limits.h>
#include <string.h>
#include <stb_image.h>

#include "base/base_file.h"
#include "base/base_memory.h"
#include "gfx/picture_header.h"
#include "gfx/picture_runs.h"

// The largest pixel storage a bitmap's i32 capacity can state as a power of two.
static const u64 MAX_PICTURE_BYTES = 1u << 30;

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
    const u8 *contents = (const u8 *)file.data;
    i32 judged = file.len > INT_MAX ? PICTURE_UNREADABLE : judge_picture_header(contents, file.len);
    // The header's size is judged before decoding; the decoder itself refuses
    // a side above the limit ("too large"), also where the header is not read.
    int width = 0, height = 0, channels_in_file = 0;
    if (judged == PICTURE_OK && stbi_info_from_memory(contents, (int)file.len, &width, &height, &channels_in_file)) {
        judged = judge_picture_size(contents, file.len, width, height);
    }
    if (judged != PICTURE_OK) {
        os_free_file_contents(&file);
        return judged;
    }
    stbi_uc *decoded = stbi_load_from_memory(contents, (int)file.len, &width, &height, &channels_in_file, 4);
    if (!decoded) {
        os_free_file_contents(&file);
        const char *reason = stbi_failure_reason();
        return reason && strcmp(reason, "too large") == 0 ? PICTURE_TOO_LARGE : PICTURE_UNREADABLE;
    }
    // A picture without pixels is none; the size is judged again for a format
    // whose header could not be read on its own.
    i32 refused =
        width <= 0 || height <= 0 ? PICTURE_UNREADABLE : judge_picture_size(contents, file.len, width, height);
    os_free_file_contents(&file);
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
    stbi_image_free(decoded);
    *out = Bitmap{width, height, pixels, (i32)capacity, 0, nullptr};
    set_picture_transparency(out);
    return PICTURE_OK;
}

void set_picture_transparency(Bitmap *bitmap)
{
    bitmap->flags = scan_transparency((const u8 *)bitmap->pixels, (u64)bitmap->width * (u64)bitmap->height);
    // Only pictures with holes or soft edges have anything to gain from runs;
    // without the table (no storage for it) the blits take the flags' path.
    bitmap->runs = bitmap->flags ? make_pixel_runs(bitmap->pixels, bitmap->width, bitmap->height) : nullptr;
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
