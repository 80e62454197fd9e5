// Clipboard pieces every backend shares: the names of the standard formats
// for the format listing, and the BMP file made from a device-independent
// bitmap block.
#include "os/os_clipboard.h"

#include "base/base_memory.h"

#include <string.h>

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

Str clipboard_bmp_from_dib(const u8 *block, i64 size) {
    if (!block || size <= DIB_INFO_HEADER_SIZE || size > (i64)UINT32_MAX - BMP_FILE_HEADER_SIZE - 1) {
        return Str{};
    }
    u32 file_bytes = (u32)size + BMP_FILE_HEADER_SIZE;
    u8 *file = (u8 *)os_alloc(file_bytes + 1);
    if (!file) return Str{};
    memcpy(file + BMP_FILE_HEADER_SIZE, block, (size_t)size);
    // The sizes come from the header's own fields: the info header size and
    // the image size at offset 20.
    u32 info_size = read_u32_le(block);
    u32 image_size = read_u32_le(block + 20);
    u32 stated_size = info_size + image_size + BMP_FILE_HEADER_SIZE;
    write_u16_le(file, 0x4D42); // "BM"
    write_u32_le(file + 2, stated_size);
    write_u32_le(file + 6, 0);  // the two reserved fields
    write_u32_le(file + 10, info_size + BMP_FILE_HEADER_SIZE);
    // NOTE: the system may report a block a few bytes larger than the bitmap;
    // a header claiming more than the block holds never makes us read past it.
    u32 length = stated_size < file_bytes ? stated_size : file_bytes;
    file[length] = 0;
    return Str{(i64)length, (char *)file};
}
