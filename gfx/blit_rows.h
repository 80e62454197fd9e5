// The rows of one clipped blit, written once for every kernel set: the walk
// along a picture's run table and the choice of row kernel for each run. Each
// kernel file instantiates draw_rows with its own kernels, so that they are
// called directly rather than through the table.
#pragma once

#include "gfx/blit_kernels.h"
#include "gfx/picture_runs.h"

namespace {

// Row kernels K::copy, K::blend, K::blend_faded, K::blend_uniform, K::cut_out
// and K::fill_empty, as in BlitKernels. The faded blend is set up once per
// blit as a K::UniformBlend from K::uniform_blend(alpha of an opaque pixel
// faded) and drawn with K::blend_uniform_rows over stretches of opaque rows
// and with K::blend_faded_rows over the stretches between them (over all the
// rows of a picture without runs).
template <typename K> inline void draw_span(const BlitRows &rows, u32 *to, const u32 *from, i32 count)
{
    switch (rows.mode) {
    case BLIT_COPY: K::copy(to, from, count); break;
    case BLIT_CUT_OUT: K::cut_out(to, from, count); break;
    case BLIT_BLEND: K::blend(to, from, count); break;
    case BLIT_FADED: K::blend_faded(to, from, count, rows.factor); break;
    }
}

// One row along its runs: opaque ones are copied, transparent ones skipped
// except where the blend fills an empty destination pixel, and mixed ones go
// through the mode's kernel. A cut-out tests each pixel of the row for less
// than walking the runs would cost.
template <typename K> inline void draw_span_by_runs(const BlitRows &rows, u32 *to, const u32 *source_row, i32 y)
{
    if (rows.mode == BLIT_CUT_OUT) {
        K::cut_out(to, source_row + rows.sx, rows.w);
        return;
    }
    i32 end = rows.sx + rows.w;
    const u32 *run = pixel_run_at(rows.runs, y, rows.sx);
    for (i32 x = rows.sx; x < end; run++) {
        i32 run_end = pixel_run_column(run[1]);
        if (run_end > end) run_end = end;
        u32 *span_to = to + (x - rows.sx);
        const u32 *span_from = source_row + x;
        i32 count = run_end - x;
        switch (pixel_run_kind(*run)) {
        case PIXEL_RUN_OPAQUE: K::copy(span_to, span_from, count); break;
        case PIXEL_RUN_TRANSPARENT: K::fill_empty(span_to, span_from, count); break;
        default: draw_span<K>(rows, span_to, span_from, count); break;
        }
        x = run_end;
    }
}

// Rows opaque all along the span, most rows of most pictures, come in
// stretches that the block index gives at once; they are copied (or faded
// with one alpha) without a look at their runs.
template <typename K> void draw_rows(const BlitRows &blit_rows)
{
    // A copy of our own, which the stores of pixels cannot be taken to change:
    // otherwise every field is read again after every row.
    const BlitRows rows = blit_rows;
    u32 *to = rows.to;
    const u32 *source_row = rows.source_row;
    i32 opaque_rows = 0; // left in the current stretch
    typename K::UniformBlend uniform = {};
    if (rows.mode == BLIT_FADED) uniform = K::uniform_blend(rows.faded_opaque_alpha);
    i32 j = 0;
    // Past rows that a call has drawn beyond the current one.
    auto skip_rows = [&](i32 count) {
        j += count;
        to += (i64)count * rows.to_stride;
        source_row += (i64)count * rows.source_stride;
    };
    for (; j < rows.h; j++, to += rows.to_stride, source_row += rows.source_stride) {
        if (rows.runs && opaque_rows == 0) {
            opaque_rows = pixel_runs_opaque_rows(rows.runs, rows.source_y + j, rows.sx, rows.sx + rows.w);
        }
        if (opaque_rows > 0 && rows.mode == BLIT_FADED) {
            // The whole stretch within the blit in one call.
            i32 stretch = opaque_rows < rows.h - j ? opaque_rows : rows.h - j;
            K::blend_uniform_rows(to, rows.to_stride, source_row + rows.sx, rows.source_stride, rows.w, stretch,
                                  uniform);
            opaque_rows = 0;
            skip_rows(stretch - 1);
        } else if (opaque_rows > 0) {
            opaque_rows--;
            K::copy(to, source_row + rows.sx, rows.w);
        } else if (rows.mode == BLIT_FADED) {
            // The rows up to the next opaque one (without runs, all the rest)
            // in one call, which finds their opaque groups and their
            // transparent ones itself: a walk along the runs would cost more
            // than it spares at a card's rounded corners.
            i32 stretch = rows.runs ? 1 : rows.h - j;
            while (j + stretch < rows.h && opaque_rows == 0) {
                opaque_rows = pixel_runs_opaque_rows(rows.runs, rows.source_y + j + stretch, rows.sx, rows.sx + rows.w);
                if (opaque_rows == 0) stretch++;
            }
            K::blend_faded_rows(to, rows.to_stride, source_row + rows.sx, rows.source_stride, rows.w, stretch, uniform,
                                rows.factor);
            skip_rows(stretch - 1);
        } else if (rows.runs) {
            draw_span_by_runs<K>(rows, to, source_row, rows.source_y + j);
        } else {
            draw_span<K>(rows, to, source_row + rows.sx, rows.w);
        }
    }
}

} // namespace

// The table of a kernel set whose row kernels are the static members of K.
#define BLIT_KERNELS_OF(name, K)                                                                                    \
    {name, draw_rows<K>, K::copy, K::blend, K::blend_faded, K::blend_uniform, K::cut_out, K::fill_empty,             \
     K::blends_uniform_in_integers}
