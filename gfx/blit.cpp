// Rectangle copies between bitmaps: clipping, the choice of the plain, cut-out
// and blended paths, the walk along a picture's run table, and the scalar
// straight-alpha blend that every faster path reproduces byte for byte.
#include "gfx/blit.h"

#include <string.h>

#include "gfx/blit_kernels.h"
#include "gfx/picture_runs.h"

namespace {

// The part of a blit left after clipping: w x h pixels from (sx, sy) in the
// source to (dx, dy) in the destination.
struct ClippedBlit {
    i32 sx, sy, dx, dy, w, h;
};

// Clips the source rectangle to the source, then the destination position to
// the destination. Sums are taken in 64 bits so that extreme rectangles clip
// instead of overflowing. False when nothing is left to draw.
bool clip_blit(const Bitmap *destination, const Bitmap *source, Rect rect, i32 x, i32 y, ClippedBlit *out)
{
    i64 sx = rect.x, sy = rect.y, w = rect.w, h = rect.h, dx = x, dy = y;
    // A source rectangle hanging off the source's top or left loses that part
    // without moving the destination position.
    if (sx < 0) { w += sx; sx = 0; }
    if (sy < 0) { h += sy; sy = 0; }
    if (sx + w > source->width) w = source->width - sx;
    if (sy + h > source->height) h = source->height - sy;
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (dx + w > destination->width) w = destination->width - dx;
    if (dy + h > destination->height) h = destination->height - dy;
    if (w <= 0 || h <= 0) return false;
    *out = ClippedBlit{(i32)sx, (i32)sy, (i32)dx, (i32)dy, (i32)w, (i32)h};
    return true;
}

// How the source's pixels meet the destination's.
enum BlitMode {
    BLIT_COPY,    // every pixel replaces
    BLIT_CUT_OUT, // alpha 128 and up replaces, the rest is a hole
    BLIT_BLEND,   // blend_pixel
    BLIT_FADED,   // blend_pixel after the factor scales the source alpha
};

// Everything the rows of one blit are drawn with.
struct BlitPass {
    const BlitKernels *kernels;
    BlitMode mode;
    f32 factor;
    u32 faded_opaque_alpha; // what the factor makes of alpha 255
};

// count pixels of one row by the kernel of the mode.
void draw_span(const BlitPass &pass, u32 *to, const u32 *from, i32 count)
{
    switch (pass.mode) {
    case BLIT_COPY: memcpy(to, from, (size_t)count * 4); break;
    case BLIT_CUT_OUT: pass.kernels->cut_out(to, from, count); break;
    case BLIT_BLEND: pass.kernels->blend(to, from, count); break;
    case BLIT_FADED: pass.kernels->blend_faded(to, from, count, pass.factor); break;
    }
}

// w pixels of one row from column sx, along the source's runs: opaque ones
// are copied (or faded with one alpha), transparent ones skipped except where
// the blend fills an empty destination pixel, and mixed ones go through the
// mode's kernel.
void draw_span_by_runs(const BlitPass &pass, u32 *to, const u32 *source_row, const PixelRuns *runs, i32 row,
                       i32 sx, i32 w)
{
    const u32 *run = pixel_run_at(runs, row, sx);
    i32 end = sx + w;
    for (i32 x = sx; x < end; run++) {
        i32 run_end = pixel_run_column(run[1]);
        if (run_end > end) run_end = end;
        u32 *span_to = to + (x - sx);
        const u32 *span_from = source_row + x;
        i32 count = run_end - x;
        switch (pixel_run_kind(*run)) {
        case PIXEL_RUN_OPAQUE:
            if (pass.mode == BLIT_FADED) {
                pass.kernels->blend_uniform(span_to, span_from, count, pass.faded_opaque_alpha);
            } else {
                memcpy(span_to, span_from, (size_t)count * 4);
            }
            break;
        case PIXEL_RUN_TRANSPARENT:
            if (pass.mode != BLIT_CUT_OUT) pass.kernels->fill_empty(span_to, span_from, count);
            break;
        default: draw_span(pass, span_to, span_from, count); break;
        }
        x = run_end;
    }
}

void draw_clipped(const BlitPass &pass, Bitmap *destination, const Bitmap *source, const ClippedBlit &clip)
{
    // A table made for other pixels than these (a bitmap record copied and
    // resized) is not trusted.
    const PixelRuns *runs = pass.mode == BLIT_COPY ? nullptr : source->runs;
    if (runs && (runs->width != source->width || runs->height != source->height)) runs = nullptr;
    for (i32 j = 0; j < clip.h; j++) {
        u32 *to = destination->pixels + (i64)(clip.dy + j) * destination->width + clip.dx;
        const u32 *source_row = source->pixels + (i64)(clip.sy + j) * source->width;
        if (runs) draw_span_by_runs(pass, to, source_row, runs, clip.sy + j, clip.sx, clip.w);
        else draw_span(pass, to, source_row + clip.sx, clip.w);
    }
}

u32 alpha_of(u32 pixel)
{
    return pixel >> 24;
}

// Writes a blended channel value: 255 above the range, else its integer part.
u32 store_channel(f32 value)
{
    return value > 255.0f ? 255u : (u32)value;
}

u32 channel_of(u32 pixel, int channel)
{
    return (pixel >> (8 * channel)) & 0xFF;
}

} // namespace

u32 blend_pixel(u32 source, u32 destination)
{
    u32 source_alpha = alpha_of(source);
    u32 destination_alpha = alpha_of(destination);
    if (source_alpha == 255 || destination_alpha == 0) return source;
    if (source_alpha == 0) return destination;

    f32 sa = (f32)source_alpha / 255.0f;
    u32 result = 0;
    if (destination_alpha == 255) {
        for (int c = 0; c < 3; c++) {
            f32 value = (f32)channel_of(destination, c) * (1.0f - sa) + (f32)channel_of(source, c) * sa;
            result |= store_channel(value) << (8 * c);
        }
        return result | 0xFF000000u;
    }

    f32 da = (f32)destination_alpha / 255.0f;
    f32 out_alpha = (f32)((f64)da * (1.0 - (f64)sa) + (f64)sa);
    f32 t = sa / out_alpha;
    for (int c = 0; c < 3; c++) {
        f32 value = (f32)channel_of(source, c) * t + (f32)channel_of(destination, c) * (1.0f - t);
        result |= store_channel(value) << (8 * c);
    }
    return result | store_channel(out_alpha * 255.0f) << 24;
}

void blit_alpha_with(const BlitKernels *kernels, Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x,
                     i32 y, f32 factor)
{
    BlitPass pass = {kernels, BLIT_COPY, factor, 0};
    // Written so that NaN takes the full-opacity branch.
    if (!(factor < 1.0f)) {
        if (source->flags & BITMAP_HAS_TRANSLUCENCY) pass.mode = BLIT_BLEND;
        else if (source->flags & BITMAP_HAS_TRANSPARENCY) pass.mode = BLIT_CUT_OUT;
    } else if (factor > 0.0f) {
        // The factor reaches every pixel, so the flags do not matter.
        pass.mode = BLIT_FADED;
        pass.faded_opaque_alpha = fade_pixel(0xFF000000u, factor) >> 24;
    } else {
        return;
    }
    ClippedBlit clip;
    if (clip_blit(destination, source, source_rect, x, y, &clip)) draw_clipped(pass, destination, source, clip);
}

void blit(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y)
{
    blit_alpha_with(blit_kernels(), destination, source, source_rect, x, y, 1.0f);
}

void blit_alpha(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y, f32 factor)
{
    blit_alpha_with(blit_kernels(), destination, source, source_rect, x, y, factor);
}
