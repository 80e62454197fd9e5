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

// NOTE: the decoder turns a PGM or PPM of 16 bits a channel into four
// channels as if it had 8 bits, then reads past the pixels it made.
static bool is_wide_pixel_map(const stbi_uc *bytes, int length)
{
    return length >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6') &&
           stbi_is_16_bit_from_memory(bytes, length);
}

// NOTE: the decoder builds a JPEG Huffman table with as many codes as the
// table's counts add up to, in room for 256, and writes over its own state
// when they add up to more. The segments are walked as the decoder walks
// them, the coded data after a scan skipped up to the next marker; bytes
// past the end read as 0, as the decoder reads them.
static bool jpeg_has_oversized_huffman_table(const u8 *bytes, i64 length)
{
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    i64 at = 2;
    while (at + 1 < length) {
        if (bytes[at] != 0xFF || bytes[at + 1] == 0xFF) {
            at++; // coded data, or a fill byte before a marker
            continue;
        }
        u8 marker = bytes[at + 1];
        at += 2;
        // Stuffed zero bytes, restarts and the start of the image have no length.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9 || at + 2 > length) return false;
        i64 end = at + (bytes[at] << 8 | bytes[at + 1]);
        for (i64 table = at + 2; marker == 0xC4 && table < end && table < length;) {
            i64 codes = 0;
            for (i64 i = table + 1; i <= table + 16 && i < length; i++) codes += bytes[i];
            if (codes > 256) return true;
            table += 17 + codes;
        }
        at = end;
    }
    return false;
}

// Files that the decoder would read or write out of bounds; they are refused
// as pictures it cannot take.
static bool decoder_misreads(const u8 *bytes, i64 length)
{
    return is_wide_pixel_map(bytes, (int)length) || jpeg_has_oversized_huffman_table(bytes, length);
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
    if (file.len > INT_MAX || decoder_misreads((const u8 *)file.data, file.len)) {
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
