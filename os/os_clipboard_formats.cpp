// Clipboard pieces every backend shares: text from other programs made
// well-formed, the names of the standard formats for the format listing, and
// the BMP file made from a device-independent bitmap block.
#include "os/os_clipboard.h"

#include "base/base_memory.h"
#include "base/base_str.h"

#include <string.h>

// Through UTF-16 and back: the conversions replace what is ill-formed, the
// same on every backend.
Str clipboard_text_of_utf8(const char *bytes) {
    u16 *wide = bytes ? os_utf8_to_utf16(bytes, nullptr) : nullptr;
    Str text = wide ? os_utf16_to_utf8(wide) : Str{};
    os_free(wide);
    if (text.len == 0) os_free_str(&text);
    return text;
}

struct ClipboardFormatName {
    u32 format;
    const char *name;
};

static const ClipboardFormatName clipboard_standard_formats[] = {
    {1, "CF_TEXT"},
    {2, "CF_BITMAP"},
    {3, "CF_METAFILEPICT"},
    {4, "CF_SYLK"},
    {5, "CF_DIF"},
    {6, "CF_TIFF"},
    {7, "CF_OEMTEXT"},
    {8, "CF_DIB"},
    {9, "CF_PALETTE"},
    {10, "CF_PENDATA"},
    {11, "CF_RIFF"},
    {12, "CF_WAVE"},
    {13, "CF_UNICODETEXT"},
    {14, "CF_ENHMETAFILE"},
    {15, "CF_HDROP"},
    {16, "CF_LOCALE"},
    {0x80, "CF_OWNERDISPLAY"},
    {0x82, "CF_DSPBITMAP"},
    {0x83, "CF_DSPMETAFILEPICT"},
    {0x8E, "CF_DSPENHMETAFILE"},
    {0x200, "CF_PRIVATEFIRST"},
    {0x2FF, "CF_PRIVATELAST"},
    {0x300, "CF_GDIOBJFIRST"},
    {0x3FF, "CF_GDIOBJLAST"},
};

const char *clipboard_standard_format_name(u32 format) {
    for (const ClipboardFormatName &entry : clipboard_standard_formats) {
        if (entry.format == format) return entry.name;
    }
    return "??? UNKNOWN PREDEFINED";
}

static u32 read_u32_le(const u8 *at) {
    return (u32)at[0] | (u32)at[1] << 8 | (u32)at[2] << 16 | (u32)at[3] << 24;
}

static void write_u16_le(u8 *at, u32 value) {
    at[0] = (u8)value;
    at[1] = (u8)(value >> 8);
}

static void write_u32_le(u8 *at, u32 value) {
    write_u16_le(at, value & 0xFFFF);
    write_u16_le(at + 2, value >> 16);
}

// The info header of a device-independent bitmap is at least this long; a
// block no longer than it holds no pixels.
static const i64 DIB_INFO_HEADER_SIZE = 40;

enum : u32 {
    DIB_RGB = 0,
    DIB_BITFIELDS = 3,
};

// Bytes between the info header and the pixels: the three colour masks of a
// 40-byte header with bit fields, or the colour table of a picture of at most
// 8 bits per pixel.
static u32 dib_colour_bytes(const u8 *block, u32 info_size) {
    u32 bits = (u32)block[14] | (u32)block[15] << 8;
    u32 compression = read_u32_le(block + 16);
    u32 colours_used = read_u32_le(block + 32);
    if (compression == DIB_BITFIELDS && info_size == DIB_INFO_HEADER_SIZE) return 12;
    if (bits == 1 || bits == 4 || bits == 8) return 4 * (colours_used ? colours_used : 1u << bits);
    return 4 * colours_used;
}

// The pixels' size: the header's image size, which uncompressed pictures may
// leave 0, then taken from the rows.
static u64 dib_image_bytes(const u8 *block) {
    u32 stated = read_u32_le(block + 20);
    u32 compression = read_u32_le(block + 16);
    if (stated || (compression != DIB_RGB && compression != DIB_BITFIELDS)) return stated;
    i64 width = (i32)read_u32_le(block + 4), height = (i32)read_u32_le(block + 8);
    u32 bits = (u32)block[14] | (u32)block[15] << 8;
    if (height < 0) height = -height;
    if (width < 0) return 0;
    return (u64)((width * bits + 31) / 32 * 4) * (u64)height;
}

Str clipboard_bmp_from_dib(const u8 *block, i64 size) {
    if (!block || size <= DIB_INFO_HEADER_SIZE || size > (i64)UINT32_MAX - BMP_FILE_HEADER_SIZE - 1) {
        return Str{};
    }
    u32 file_bytes = (u32)size + BMP_FILE_HEADER_SIZE;
    u8 *file = (u8 *)os_alloc(file_bytes + 1);
    if (!file) return Str{};
    memcpy(file + BMP_FILE_HEADER_SIZE, block, (size_t)size);
    // NOTE: the pixels start after the colour masks or table, if any: an
    // offset that counted the info header alone would shift every row.
    u32 info_size = read_u32_le(block);
    u64 pixel_offset = (u64)BMP_FILE_HEADER_SIZE + info_size + dib_colour_bytes(block, info_size);
    u64 stated_size = pixel_offset + dib_image_bytes(block);
    write_u16_le(file, 0x4D42); // "BM"
    write_u32_le(file + 2, stated_size > UINT32_MAX ? UINT32_MAX : (u32)stated_size);
    write_u32_le(file + 6, 0);  // the two reserved fields
    write_u32_le(file + 10, pixel_offset > UINT32_MAX ? UINT32_MAX : (u32)pixel_offset);
    // The system may report a block a few bytes larger than the bitmap; a
    // header claiming more than the block holds never makes us read past it.
    u32 length = stated_size < file_bytes ? (u32)stated_size : file_bytes;
    file[length] = 0;
    return Str{(i64)length, (char *)file};
}
