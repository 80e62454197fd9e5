// Rectangle copies between bitmaps: clipping, the choice of the plain, cut-out
// and blended paths (drawn by the kernel set, along the source's run table),
// and the scalar straight-alpha blend that every faster path reproduces byte
// for byte.
#include "gfx/blit.h"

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
    BlitMode mode = BLIT_COPY;
    u32 faded_opaque_alpha = 0;
    // Written so that NaN takes the full-opacity branch.
    if (!(factor < 1.0f)) {
        if (source->flags & BITMAP_HAS_TRANSLUCENCY) mode = BLIT_BLEND;
        else if (source->flags & BITMAP_HAS_TRANSPARENCY) mode = BLIT_CUT_OUT;
    } else if (factor > 0.0f) {
        // The factor reaches every pixel, so the flags do not matter.
        mode = BLIT_FADED;
        faded_opaque_alpha = fade_pixel(0xFF000000u, factor) >> 24;
    } else {
        return;
    }
    ClippedBlit clip;
    if (!clip_blit(destination, source, source_rect, x, y, &clip)) return;

    // Runs spare the blends their arithmetic and let opaque rows be copied; a
    // copy has no use for them. A table made for other pixels than these (a
    // bitmap record copied and resized) is not trusted.
    const PixelRuns *runs = mode == BLIT_COPY ? nullptr : source->runs;
    if (runs && (runs->width != source->width || runs->height != source->height)) runs = nullptr;
    BlitRows rows = {destination->pixels + (i64)clip.dy * destination->width + clip.dx,
                     destination->width,
                     source->pixels + (i64)clip.sy * source->width,
                     source->width,
                     clip.sy,
                     clip.sx,
                     clip.w,
                     clip.h,
                     runs,
                     mode,
                     factor,
                     faded_opaque_alpha};
    kernels->draw(rows);
}

void blit(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y)
{
    blit_alpha_with(blit_kernels(), destination, source, source_rect, x, y, 1.0f);
}

void blit_alpha(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y, f32 factor)
{
    blit_alpha_with(blit_kernels(), destination, source, source_rect, x, y, factor);
}
