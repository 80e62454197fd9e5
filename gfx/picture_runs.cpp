// Building a picture's run table with its index of where each block of columns starts.
#include "gfx/picture_runs.h"

#include "base/base_memory.h"

// Shorter opaque or transparent stretches join the mixed ones around them.
static const i32 MIN_PLAIN_RUN = 8;
// The largest block os_alloc is asked for.
static const u64 MAX_RUNS_BYTES = 1u << 30;

static u32 kind_of(u32 pixel)
{
    u32 alpha = pixel >> 24;
    if (alpha == 255) return PIXEL_RUN_OPAQUE;
    if (alpha == 0) return PIXEL_RUN_TRANSPARENT;
    return PIXEL_RUN_MIXED;
}

// Counts the entries of one row, its end marker included, and writes them to
// out unless it is null.
static u32 build_row(const u32 *row, i32 width, u32 *out)
{
    u32 count = 0;
    u32 last_kind = 0;
    for (i32 x = 0; x < width;) {
        u32 kind = kind_of(row[x]);
        i32 end = x + 1;
        while (end < width && kind_of(row[end]) == kind) end++;
        if (kind != PIXEL_RUN_MIXED && end - x < MIN_PLAIN_RUN) kind = PIXEL_RUN_MIXED;
        if (count == 0 || kind != last_kind) {
            if (out) out[count] = (u32)x << 2 | kind;
            count++;
            last_kind = kind;
        }
        x = end;
    }
    if (out) out[count] = (u32)width << 2;
    return count + 1;
}

PixelRuns *make_pixel_runs(const u32 *pixels, i32 width, i32 height)
{
    if (width <= 0 || height <= 0 || (u64)width > MAX_RUNS_BYTES / 4) return nullptr;
    u64 entry_count = 0;
    for (i32 y = 0; y < height; y++) entry_count += build_row(pixels + (i64)y * width, width, nullptr);
    i32 blocks_per_row = (width + PIXEL_RUN_BLOCK - 1) / PIXEL_RUN_BLOCK;
    u64 block_count = (u64)height * (u64)blocks_per_row;
    u64 bytes = sizeof(PixelRuns) + ((u64)height + 1 + 2 * block_count + entry_count) * sizeof(u32);
    if (bytes > MAX_RUNS_BYTES) return nullptr;
    PixelRuns *runs = (PixelRuns *)os_alloc((u32)bytes);
    if (!runs) return nullptr;

    u32 *row_start = (u32 *)(runs + 1);
    u32 *block_run = row_start + height + 1;
    u32 *opaque_rows = block_run + block_count;
    u32 *entries = opaque_rows + block_count;
    u32 next = 0;
    for (i32 y = 0; y < height; y++) {
        row_start[y] = next;
        u32 *row = entries + next;
        next += build_row(pixels + (i64)y * width, width, row);
        u32 run = 0;
        for (i32 block = 0; block < blocks_per_row; block++) {
            i32 column = block * PIXEL_RUN_BLOCK;
            while (pixel_run_column(row[run + 1]) <= column) run++;
            block_run[(i64)block * height + y] = row_start[y] + run;
            i32 block_end = column + PIXEL_RUN_BLOCK < width ? column + PIXEL_RUN_BLOCK : width;
            bool opaque = pixel_run_kind(row[run]) == PIXEL_RUN_OPAQUE && pixel_run_column(row[run + 1]) >= block_end;
            // Counted from the bottom up in a second pass.
            opaque_rows[(i64)block * height + y] = opaque;
        }
    }
    row_start[height] = next;
    for (i32 block = 0; block < blocks_per_row; block++) {
        u32 *column = opaque_rows + (i64)block * height;
        for (i32 y = height - 2; y >= 0; y--) {
            if (column[y]) column[y] += column[y + 1];
        }
    }
    *runs = PixelRuns{width, height, row_start, block_run, opaque_rows, entries};
    return runs;
}
