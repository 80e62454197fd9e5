// Rectangle copies between bitmaps: clipping, the plain, cut-out and blended
// paths, and the straight-alpha blend of one pixel over another.
#include "gfx/blit.h"

#include <string.h>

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

u32 *destination_row(const Bitmap *destination, const ClippedBlit &clip, i32 j)
{
    return destination->pixels + (i64)(clip.dy + j) * destination->width + clip.dx;
}

const u32 *source_row(const Bitmap *source, const ClippedBlit &clip, i32 j)
{
    return source->pixels + (i64)(clip.sy + j) * source->width + clip.sx;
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

void copy_rows(Bitmap *destination, const Bitmap *source, const ClippedBlit &clip)
{
    for (i32 j = 0; j < clip.h; j++) {
        memmove(destination_row(destination, clip, j), source_row(source, clip, j), (size_t)clip.w * 4);
    }
}

// Pictures whose only non-opaque pixels are fully transparent: half-transparent
// and more counts as opaque, the rest as a hole.
void copy_cut_out(Bitmap *destination, const Bitmap *source, const ClippedBlit &clip)
{
    for (i32 j = 0; j < clip.h; j++) {
        u32 *to = destination_row(destination, clip, j);
        const u32 *from = source_row(source, clip, j);
        for (i32 i = 0; i < clip.w; i++) {
            if (alpha_of(from[i]) >= 128) to[i] = from[i];
        }
    }
}

void blend_rows(Bitmap *destination, const Bitmap *source, const ClippedBlit &clip)
{
    for (i32 j = 0; j < clip.h; j++) {
        u32 *to = destination_row(destination, clip, j);
        const u32 *from = source_row(source, clip, j);
        for (i32 i = 0; i < clip.w; i++) to[i] = blend_pixel(from[i], to[i]);
    }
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

void blit(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y)
{
    ClippedBlit clip;
    if (!clip_blit(destination, source, source_rect, x, y, &clip)) return;
    if (source->flags & BITMAP_HAS_TRANSLUCENCY) {
        blend_rows(destination, source, clip);
    } else if (source->flags & BITMAP_HAS_TRANSPARENCY) {
        copy_cut_out(destination, source, clip);
    } else {
        copy_rows(destination, source, clip);
    }
}

void blit_alpha(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y, f32 factor)
{
    // Written so that NaN takes the full-opacity branch.
    if (!(factor < 1.0f)) {
        blit(destination, source, source_rect, x, y);
        return;
    }
    if (factor <= 0.0f) return;

    ClippedBlit clip;
    if (!clip_blit(destination, source, source_rect, x, y, &clip)) return;
    for (i32 j = 0; j < clip.h; j++) {
        u32 *to = destination_row(destination, clip, j);
        const u32 *from = source_row(source, clip, j);
        for (i32 i = 0; i < clip.w; i++) {
            u32 faded_alpha = (u32)((f32)alpha_of(from[i]) * factor);
            to[i] = blend_pixel((from[i] & 0x00FFFFFFu) | faded_alpha << 24, to[i]);
        }
    }
}
