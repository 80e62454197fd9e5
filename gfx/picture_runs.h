// Run tables: every row of a picture cut into stretches that a blit can copy
// whole, skip, or has to treat pixel by pixel. Made once when a picture is
// loaded, so that drawing never has to look at alpha bytes it can predict.
#pragma once

#include "base/base_types.h"

// What a stretch holds. Opaque or transparent stretches shorter than a few
// pixels are counted as mixed: the per-pixel path gives their exact bytes as
// well, and one call for them is cheaper than several tiny copies.
enum : u32 {
    PIXEL_RUN_OPAQUE = 0,      // every alpha is 255
    PIXEL_RUN_TRANSPARENT = 1, // every alpha is 0
    PIXEL_RUN_MIXED = 2,       // any alphas
};

// Columns per step of the indexes that find a run without searching the row.
const i32 PIXEL_RUN_BLOCK = 32;

// One allocation: this record, then row_start, block_run, opaque_rows and
// entries. Each entry is a run's first column shifted left by 2, or'd with
// its kind; row y's runs are entries[row_start[y]] onwards, ended by an entry
// whose column is the width. For block b (columns b * PIXEL_RUN_BLOCK on) and
// row y, at [b * height + y]: block_run holds the entry of the run holding the
// block's first column, and opaque_rows how many rows from y down have the
// block all opaque (0 when row y has not). A blit reads them down a column of
// blocks, so their rows are kept next to each other.
struct PixelRuns {
    i32 width, height;
    const u32 *row_start; // height + 1 entries
    const u32 *block_run; // height x blocks per row
    const u32 *opaque_rows;
    const u32 *entries;
};

// The runs of width x height pixels (alpha in bits 24 to 31), in storage from
// os_alloc that the caller frees with os_free; null when that storage cannot
// be had.
PixelRuns *make_pixel_runs(const u32 *pixels, i32 width, i32 height);

// NOTE: static, so that the files built for wider instruction sets keep
// their own copies instead of lending them to everyone at link time.
static inline i32 pixel_run_column(u32 entry)
{
    return (i32)(entry >> 2);
}

// How many rows from y down have columns x to end - 1 all opaque, told by
// the blocks they touch (so a block only partly opaque counts as not).
static inline i32 pixel_runs_opaque_rows(const PixelRuns *runs, i32 y, i32 x, i32 end)
{
    const u32 *rows = runs->opaque_rows + (i64)(x / PIXEL_RUN_BLOCK) * runs->height + y;
    u32 fewest = *rows;
    for (i32 block = x / PIXEL_RUN_BLOCK + 1; block <= (end - 1) / PIXEL_RUN_BLOCK && fewest; block++) {
        rows += runs->height;
        if (*rows < fewest) fewest = *rows;
    }
    return (i32)fewest;
}

// The entry of the run holding column x of row y (both inside the picture):
// from the block's first run, at most a few steps on.
static inline const u32 *pixel_run_at(const PixelRuns *runs, i32 y, i32 x)
{
    const u32 *run = runs->entries + runs->block_run[(i64)(x / PIXEL_RUN_BLOCK) * runs->height + y];
    while (pixel_run_column(run[1]) <= x) run++;
    return run;
}

static inline u32 pixel_run_kind(u32 entry)
{
    return entry & 3;
}
