// The BMP file made from a clipboard's device-independent bitmap, for any
// block: the file is the block behind a 14-byte header, never longer than
// what the block holds nor than the size its header states, with a pixel
// offset past the info header; and a plain uncompressed bitmap whose block
// holds all its rows makes a file that decodes at the bitmap's size.
#include "fuzz_glue.h"

#include <string.h>
#include <stb_image.h>

#include "base/base_memory.h"
#include "os/os_clipboard.h"

static u32 u16_at(const u8 *at) { return (u32)at[0] | (u32)at[1] << 8; }
static u32 u32_at(const u8 *at) { return u16_at(at) | u16_at(at + 2) << 16; }

// Width and height of a bitmap whose block holds a 40-byte header, its
// colour table and every row, uncompressed; false for any other block.
static bool plain_bitmap_size(const u8 *block, size_t size, i32 *width, i32 *height) {
    if (size < 40 || u32_at(block) != 40 || u16_at(block + 12) != 1 || u32_at(block + 16) != 0) return false;
    i64 w = (i32)u32_at(block + 4), h = (i32)u32_at(block + 8);
    u32 bits = u16_at(block + 14), colours = u32_at(block + 32);
    if (h < 0) h = -h;
    if (w <= 0 || w > 1024 || h <= 0 || h > 1024) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (bits <= 8 && colours > (1u << bits)) return false;
    if (bits > 8 && colours != 0) return false;
    u64 table = bits <= 8 ? 4 * (colours ? colours : 1u << bits) : 0;
    u64 rows = (u64)((w * bits + 31) / 32 * 4) * (u64)h;
    u32 stated = u32_at(block + 20);
    if (stated != 0 && stated != rows) return false;
    if (40 + table + rows > size) return false;
    *width = (i32)w;
    *height = (i32)h;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<u8> block(data, data + size); // exactly the block's bytes
    Str file = clipboard_bmp_from_dib(size ? block.data() : nullptr, (i64)size);
    if (size <= 40) {
        FUZZ_CHECK(!file.data && file.len == 0, "a block of %zu bytes gave a file", size);
        return 0;
    }
    const u8 *bytes = (const u8 *)file.data;
    FUZZ_CHECK(bytes && file.len >= 14 && file.len <= (i64)size + 14, "a file of %lld bytes from %zu",
               (long long)file.len, size);
    FUZZ_CHECK(os_alloc_size(file.data) > (u32)file.len && bytes[file.len] == 0, "no zero byte after the file");
    FUZZ_CHECK(bytes[0] == 'B' && bytes[1] == 'M' && u32_at(bytes + 6) == 0, "not a BMP file header");
    FUZZ_CHECK(memcmp(bytes + 14, block.data(), (size_t)file.len - 14) == 0, "the block is not copied unchanged");
    u32 stated_size = u32_at(bytes + 2), pixel_offset = u32_at(bytes + 10);
    FUZZ_CHECK(stated_size >= file.len && (stated_size == file.len || file.len == (i64)size + 14),
               "the header states %u bytes, the file has %lld of %zu + 14", stated_size, (long long)file.len, size);
    u64 info_size = u32_at(block.data());
    FUZZ_CHECK(pixel_offset >= 14 && (pixel_offset == UINT32_MAX || pixel_offset >= 14 + info_size) &&
                   stated_size >= pixel_offset,
               "pixel offset %u with an info header of %llu and a stated size of %u", pixel_offset,
               (unsigned long long)info_size, stated_size);

    i32 width = 0, height = 0;
    if (plain_bitmap_size(block.data(), size, &width, &height)) {
        int decoded_width = 0, decoded_height = 0, channels = 0;
        stbi_uc *pixels = stbi_load_from_memory(bytes, (int)file.len, &decoded_width, &decoded_height, &channels, 4);
        FUZZ_CHECK(pixels && decoded_width == width && decoded_height == height,
                   "a %d x %d bitmap decoded as %d x %d (%s)", width, height, decoded_width, decoded_height,
                   pixels ? "decoded" : stbi_failure_reason());
        stbi_image_free(pixels);
    }
    os_free_str(&file);
    return 0;
}
