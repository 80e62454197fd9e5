// Judging a picture file by its header before the image decoder reads it:
// headers that the decoder would misread, sizes beyond what the game uses,
// and sizes that the file's bytes cannot hold in the format's densest coding,
// which would make a few bytes cost the decoder seconds and hundreds of MB.
#include "gfx/picture_header.h"

#include <string.h>

#include "gfx/picture.h"

// --- binary pixel maps (P5, P6) ------------------------------------------------

// The header as the decoder reads it: a byte past the end reads as 0, and a
// number or a run of blanks ends at the last byte without taking it.
struct PixelMapReader {
    const u8 *bytes;
    i64 length;
    i64 at;
    u8 c; // the byte read last
};

static bool pixel_map_at_end(const PixelMapReader *r) { return r->at >= r->length; }

static void pixel_map_next(PixelMapReader *r)
{
    r->c = r->at < r->length ? r->bytes[r->at++] : 0;
}

static bool pixel_map_blank(u8 c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks and comments, which run from '#' to the end of their line.
static void pixel_map_skip_blanks(PixelMapReader *r)
{
    for (;;) {
        while (!pixel_map_at_end(r) && pixel_map_blank(r->c)) pixel_map_next(r);
        if (pixel_map_at_end(r) || r->c != '#') return;
        while (!pixel_map_at_end(r) && r->c != '\n' && r->c != '\r') pixel_map_next(r);
    }
}

// Beyond any side or channel maximum the decoder takes, and far below the
// int overflow that its own reading of a longer number runs into.
static const i64 PIXEL_MAP_LARGEST_NUMBER = 1 << 24;

// The number at the reader; -1 when it is larger than PIXEL_MAP_LARGEST_NUMBER.
static i64 pixel_map_number(PixelMapReader *r)
{
    i64 value = 0;
    while (!pixel_map_at_end(r) && r->c >= '0' && r->c <= '9') {
        value = value * 10 + (r->c - '0');
        if (value > PIXEL_MAP_LARGEST_NUMBER) return -1;
        pixel_map_next(r);
    }
    return value;
}

// NOTE: the decoder reads the header's numbers into an int without a bound,
// turns a map of 16 bits a channel into four channels as if it had 8 bits
// and then reads past the pixels it made, and leaves the pixels that a short
// file lacks as they were in fresh memory.
static i32 judge_pixel_map(const u8 *bytes, i64 length)
{
    if (length < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return PICTURE_OK;
    PixelMapReader r = {bytes, length, 2, 0};
    pixel_map_next(&r);
    pixel_map_skip_blanks(&r);
    i64 width = pixel_map_number(&r);
    if (width < 0) return PICTURE_TOO_LARGE;
    pixel_map_skip_blanks(&r);
    i64 height = pixel_map_number(&r);
    if (height < 0) return PICTURE_TOO_LARGE;
    pixel_map_skip_blanks(&r);
    i64 max_value = pixel_map_number(&r);
    if (max_value < 0 || max_value > 255) return PICTURE_UNREADABLE;
    // The pixels follow the one byte after the maximum.
    i64 channels = bytes[1] == '6' ? 3 : 1;
    i32 size = judge_picture_size(bytes, length, width, height);
    if (size != PICTURE_OK) return size;
    return length - r.at < width * height * channels ? PICTURE_HOLDS_TOO_LITTLE : PICTURE_OK;
}

// --- JPEG --------------------------------------------------------------------------

// Where a JPEG's first segment starts, after its start-of-image marker,
// which the decoder takes after any number of fill bytes; 0 when the bytes
// start no JPEG.
static i64 jpeg_first_segment(const u8 *bytes, i64 length)
{
    if (length < 2 || bytes[0] != 0xFF) return 0;
    i64 at = 1;
    while (at < length && bytes[at] == 0xFF) at++;
    return at < length && bytes[at] == 0xD8 ? at + 1 : 0;
}

// NOTE: the decoder builds a JPEG Huffman table with as many codes as the
// table's counts add up to, in room for 256, and writes over its own state
// when they add up to more; and a scan that decodes with a table no segment
// defined reads far outside the table's arrays. The segments are walked as
// the decoder walks them, the coded data after a scan skipped up to the next
// marker; bytes past the end read as 0, as the decoder reads them. A
// progressive JPEG is refused as a whole (see below).
static bool jpeg_misleads_decoder(const u8 *bytes, i64 length)
{
    i64 at = jpeg_first_segment(bytes, length);
    if (at == 0) return false;
    auto byte_at = [&](i64 i) -> u32 { return i < length ? bytes[i] : 0; };
    u32 defined[2] = {0, 0}; // the DC and AC tables 0 to 3 defined so far, a bit each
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
        // NOTE: the decoder's progressive scans can take more bits than its
        // bit buffer holds when the coded data is damaged, and then shift by
        // 32; the game's own pictures are PNG, so a progressive JPEG is not
        // handed to it.
        if (marker == 0xC2) return true;
        i64 end = at + (bytes[at] << 8 | bytes[at + 1]);
        for (i64 table = at + 2; marker == 0xC4 && table < end && table < length;) {
            i64 codes = 0;
            for (i64 i = table + 1; i <= table + 16 && i < length; i++) codes += bytes[i];
            if (codes > 256) return true;
            u32 kind = bytes[table] >> 4, number = bytes[table] & 15;
            if (kind <= 1 && number <= 3) defined[kind] |= 1u << number;
            table += 17 + codes;
        }
        if (marker == 0xDA) {
            // A scan decodes DC values when it starts at 0 and AC values when
            // it goes past 0, each with the tables its components name.
            u32 count = byte_at(at + 2);
            u32 first = byte_at(at + 3 + 2 * count), last = byte_at(at + 4 + 2 * count);
            for (u32 i = 0; i < count; i++) {
                u32 tables = byte_at(at + 4 + 2 * i);
                if (first == 0 && (tables >> 4 > 3 || !(defined[0] & 1u << (tables >> 4)))) return true;
                if (last > 0 && ((tables & 15) > 3 || !(defined[1] & 1u << (tables & 15)))) return true;
            }
        }
        at = end;
    }
    return false;
}

// --- PNG ------------------------------------------------------------------------------

static u32 read_u32_be(const u8 *bytes) { return (u32)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]; }

// NOTE: the decoder makes room for an IDAT chunk's stated length before it
// reads the chunk, so a few bytes that state 2 GB take 2 GB. The chunks are
// walked as the decoder walks them, up to IEND; a file that ends inside an
// IDAT chunk is one the decoder would refuse after making that room.
static bool png_chunk_beyond_the_end(const u8 *bytes, i64 length)
{
    if (length < 8 || memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    for (i64 at = 8; at + 8 <= length;) {
        i64 chunk = read_u32_be(bytes + at);
        if (memcmp(bytes + at + 4, "IEND", 4) == 0) return false;
        if (memcmp(bytes + at + 4, "IDAT", 4) == 0 && chunk > length - (at + 8)) return true;
        at += 12 + chunk; // the length, the type, the data and the checksum
    }
    return false;
}

// --- the densest coding of each format ------------------------------------------

static bool starts_with(const u8 *bytes, i64 length, i64 at, const char *text)
{
    i64 count = (i64)strlen(text);
    return at + count <= length && memcmp(bytes + at, text, (size_t)count) == 0;
}

static u32 read_u32_le(const u8 *bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (u32)bytes[3] << 24; }

// The most pixels that one byte of the file can stand for, in the format that
// the decoder will take it for (its tests, in its order). Each is the
// format's densest coding, rounded up:
//   PNG   one bit a pixel, deflated at most 1032 to 1;
//   BMP   one bit a pixel, never compressed for this decoder;
//   GIF, Softimage PIC   a code or a run of at most 4096 or 65535 pixels
//         in a few bits or bytes;
//   JPEG  one bit for a block of 64 pixels, in a progressive scan;
//   PSD, HDR, TGA   runs of at most 128 pixels in two bytes;
//   binary pixel maps   judged exactly by judge_pixel_map.
static i64 densest_pixels_per_byte(const u8 *bytes, i64 length)
{
    if (starts_with(bytes, length, 0, "\x89PNG\r\n\x1a\n")) return 8 * 1032;
    if (starts_with(bytes, length, 0, "BM") && length >= 18) {
        u32 header = read_u32_le(bytes + 14);
        if (header == 12 || header == 40 || header == 56 || header == 108 || header == 124) return 8;
    }
    if (starts_with(bytes, length, 0, "GIF87a") || starts_with(bytes, length, 0, "GIF89a")) return 1 << 14;
    if (starts_with(bytes, length, 0, "8BPS")) return 64;
    if (starts_with(bytes, length, 0, "\x53\x80\xf6\x34") && starts_with(bytes, length, 88, "PICT")) return 1 << 14;
    if (jpeg_first_segment(bytes, length)) return 512;
    if (length >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) return 1;
    return 64;
}

i32 judge_picture_size(const u8 *bytes, i64 length, i64 width, i64 height)
{
    if (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE || width * height > PICTURE_MAX_PIXELS) {
        return PICTURE_TOO_LARGE;
    }
    if (width * height > densest_pixels_per_byte(bytes, length) * length) return PICTURE_HOLDS_TOO_LITTLE;
    return PICTURE_OK;
}

i32 judge_picture_header(const u8 *bytes, i64 length)
{
    if (jpeg_misleads_decoder(bytes, length) || png_chunk_beyond_the_end(bytes, length)) return PICTURE_UNREADABLE;
    return judge_pixel_map(bytes, length);
}
