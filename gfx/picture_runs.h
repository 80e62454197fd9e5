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

// Columns per step of the index that finds a run without searching the row.
const i32 PIXEL_RUN_BLOCK = 32;
const u32 PIXEL_RUN_BLOCK_OPAQUE = 0x80000000u;

// One allocation: this record, then row_start, block_run and entries. Each
// entry is a run's first column shifted left by 2, or'd with its kind; row y's
// runs are entries[row_start[y]] onwards, ended by an entry whose column is
// the width. block_run[b * height + y] is the entry of the run of row y that
// holds column b * PIXEL_RUN_BLOCK, or'd with PIXEL_RUN_BLOCK_OPAQUE when the
// block's columns are all opaque; a blit reads it down a column of blocks, so
// its rows are kept next to each other.
struct PixelRuns {
    i32 width, height;
    const u32 *row_start; // height + 1 entries
    const u32 *block_run; // height x (width / PIXEL_RUN_BLOCK, rounded up) entries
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

// The entry of the run holding the first column of x's block in row y.
static inline const u32 *pixel_run_block_entry(const PixelRuns *runs, i32 y, i32 x)
{
    u32 index = runs->block_run[(i64)(x / PIXEL_RUN_BLOCK) * runs->height + y];
    return runs->entries + (index & ~PIXEL_RUN_BLOCK_OPAQUE);
}

// Whether columns x to end - 1 of row y are all opaque, told by the blocks
// they touch alone (so a false can also mean a block only partly opaque).
static inline bool pixel_runs_opaque(const PixelRuns *runs, i32 y, i32 x, i32 end)
{
    const u32 *index = runs->block_run + (i64)(x / PIXEL_RUN_BLOCK) * runs->height + y;
    for (i32 block = x / PIXEL_RUN_BLOCK; block <= (end - 1) / PIXEL_RUN_BLOCK; block++, index += runs->height) {
        if (!(*index & PIXEL_RUN_BLOCK_OPAQUE)) return false;
    }
    return true;
}

// The entry of the run holding column x of row y (both inside the picture):
// from the block's first run, at most a few steps on.
static inline const u32 *pixel_run_at(const PixelRuns *runs, i32 y, i32 x)
{
    const u32 *run = pixel_run_block_entry(runs, y, x);
    while (pixel_run_column(run[1]) <= x) run++;
    return run;
}

static inline u32 pixel_run_kind(u32 entry)
{
    return entry & 3;
}
