// Resampling pictures made of equal cells (a card atlas, a slot marker) to
// another cell size, each cell on its own so that no cell bleeds into the next.
#pragma once

#include "base/base_types.h"

// A picture of columns x rows cells of to_width x to_height pixels, cell (c, r)
// resampled from the cell_width x cell_height cell at (c * cell_width,
// r * cell_height) of source: an area average where it shrinks, a linear
// blend where it grows, in premultiplied alpha. Out gets its own pixels,
// flags and run table (free_scaled_picture frees them); false, out untouched,
// when a size is not positive, a cell lies outside source, or memory is short.
bool scale_cells(const Bitmap *source, i32 cell_width, i32 cell_height, i32 columns, i32 rows, i32 to_width,
                 i32 to_height, Bitmap *out);
void free_scaled_picture(Bitmap *picture);
