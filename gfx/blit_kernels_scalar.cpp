// The scalar reference kernels: one pixel at a time through blend_pixel. They
// serve processors without SIMD sets and are what every SIMD set must equal.
#include <string.h>

#include "gfx/blit.h"
#include "gfx/blit_kernels.h"
#include "gfx/blit_rows.h"

u32 fade_pixel(u32 pixel, f32 factor)
{
    u32 faded_alpha = (u32)((f32)(pixel >> 24) * factor);
    return (pixel & 0x00FFFFFFu) | faded_alpha << 24;
}

namespace {

struct ScalarKernels {
    static void copy(u32 *to, const u32 *from, i32 count) { memcpy(to, from, (size_t)count * 4); }

    static void blend(u32 *to, const u32 *from, i32 count)
    {
        for (i32 i = 0; i < count; i++) to[i] = blend_pixel(from[i], to[i]);
    }

    static void blend_faded(u32 *to, const u32 *from, i32 count, f32 factor)
    {
        for (i32 i = 0; i < count; i++) to[i] = blend_pixel(fade_pixel(from[i], factor), to[i]);
    }

    static void blend_uniform(u32 *to, const u32 *from, i32 count, u32 alpha)
    {
        for (i32 i = 0; i < count; i++) to[i] = blend_pixel((from[i] & 0x00FFFFFFu) | alpha << 24, to[i]);
    }

    // A faded blend of opaque runs needs nothing set up beyond its alpha.
    struct UniformBlend {
        u32 alpha;
    };
    static UniformBlend uniform_blend(u32 alpha) { return {alpha}; }
    static void blend_uniform_rows(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                   const UniformBlend &uniform)
    {
        for (i32 j = 0; j < rows; j++, to += to_stride, from += from_stride) {
            blend_uniform(to, from, count, uniform.alpha);
        }
    }
    static void blend_faded_rows(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                 const UniformBlend &, f32 factor)
    {
        for (i32 j = 0; j < rows; j++, to += to_stride, from += from_stride) blend_faded(to, from, count, factor);
    }

    static void cut_out(u32 *to, const u32 *from, i32 count)
    {
        for (i32 i = 0; i < count; i++) {
            if (from[i] >> 24 >= 128) to[i] = from[i];
        }
    }

    static void fill_empty(u32 *to, const u32 *from, i32 count)
    {
        for (i32 i = 0; i < count; i++) {
            if (to[i] >> 24 == 0) to[i] = from[i];
        }
    }

    // The reference works in floats only.
    static bool blends_uniform_in_integers(u32) { return false; }
};

} // namespace

const BlitKernels BLIT_KERNELS_SCALAR = BLIT_KERNELS_OF("scalar", ScalarKernels);
