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

// One allocation: this record, then row_start, block_run and entries. Each
// entry is a run's first column shifted left by 2, or'd with its kind; row y's
// runs are entries[row_start[y]] onwards, ended by an entry whose column is
// the width. block_run holds, per row and per PIXEL_RUN_BLOCK columns, the
// position within the row of the run holding the block's first column.
struct PixelRuns {
    i32 width, height;
    i32 blocks_per_row;
    const u32 *row_start; // height + 1 entries
    const u32 *block_run; // height x blocks_per_row entries
    const u32 *entries;
};

// The runs of width x height pixels (alpha in bits 24 to 31), in storage from
// os_alloc that the caller frees with os_free; null when that storage cannot
// be had.
PixelRuns *make_pixel_runs(const u32 *pixels, i32 width, i32 height);

// The entry of the run holding column x of row y (both inside the picture).
const u32 *pixel_run_at(const PixelRuns *runs, i32 y, i32 x);

inline i32 pixel_run_column(u32 entry)
{
    return (i32)(entry >> 2);
}

inline u32 pixel_run_kind(u32 entry)
{
    return entry & 3;
}
