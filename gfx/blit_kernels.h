// The row kernels behind the blits: a scalar reference set and SIMD sets that
// give exactly its bytes, one of which is chosen once by what the processor
// offers. Also the blits drawn with a given set, which the tests compare.
#pragma once

#include "base/base_types.h"

#if defined(__x86_64__)
#define BLIT_X86_KERNELS 1
#endif

struct PixelRuns;

// How a blit's source pixels meet the destination's.
enum BlitMode {
    BLIT_COPY,    // every pixel replaces
    BLIT_CUT_OUT, // alpha 128 and up replaces, the rest is a hole
    BLIT_BLEND,   // blend_pixel
    BLIT_FADED,   // blend_pixel after the factor scales the source alpha
};

// One blit after clipping: h rows of w pixels, source column sx onwards.
struct BlitRows {
    u32 *to;                // the first destination pixel
    i32 to_stride;          // pixels from one destination row to the next
    const u32 *source_row;  // column 0 of the first source row drawn
    i32 source_stride;
    i32 source_y;           // that row's number, for its runs
    i32 sx, w, h;
    const PixelRuns *runs;  // the source's run table; null to draw without one
    BlitMode mode;
    f32 factor;             // of BLIT_FADED
    u32 faded_opaque_alpha; // what the factor makes of alpha 255
};

// Each kernel draws count pixels of one row from `from` onto `to`; the rows
// belong to different bitmaps and need no alignment.
struct BlitKernels {
    const char *name;
    // The whole blit, row by row, along the runs when there are any.
    void (*draw)(const BlitRows &rows);
    // Every source pixel replaces its destination pixel.
    void (*copy)(u32 *to, const u32 *from, i32 count);
    // blend_pixel of every source pixel over its destination pixel.
    void (*blend)(u32 *to, const u32 *from, i32 count);
    // The same after every source alpha is scaled by factor (0 < factor < 1)
    // and truncated.
    void (*blend_faded)(u32 *to, const u32 *from, i32 count, f32 factor);
    // blend_pixel of every source pixel with its alpha replaced by alpha: the
    // faded blend of a stretch of opaque pixels.
    void (*blend_uniform)(u32 *to, const u32 *from, i32 count, u32 alpha);
    // Source pixels of alpha 128 and up replace the destination; the rest leave it.
    void (*cut_out)(u32 *to, const u32 *from, i32 count);
    // Destination pixels of alpha 0 take the source pixel; the rest stay. It is
    // the blend of source pixels of alpha 0, faded or not.
    void (*fill_empty)(u32 *to, const u32 *from, i32 count);
    // Whether blend_uniform of alpha works over opaque destination pixels with
    // integer weights, which it does where they were found to give the float
    // arithmetic's bytes for every pair of channel values, on first use.
    bool (*blends_uniform_in_integers)(u32 alpha);
};

extern const BlitKernels BLIT_KERNELS_SCALAR;
#ifdef BLIT_X86_KERNELS
extern const BlitKernels BLIT_KERNELS_SSE2;
extern const BlitKernels BLIT_KERNELS_SSE41;
extern const BlitKernels BLIT_KERNELS_AVX2;
#endif

// The source pixel with its alpha scaled by factor and truncated, as
// blit_alpha blends it.
u32 fade_pixel(u32 pixel, f32 factor);

// The fastest set this processor runs, chosen on the first call.
const BlitKernels *blit_kernels();
// The sets this processor runs, the scalar reference first; at most max are
// stored. Returns how many there are.
i32 blit_kernels_supported(const BlitKernels **sets, i32 max);

// blit_alpha drawn with the given kernels; factor 1 is blit.
void blit_alpha_with(const BlitKernels *kernels, Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x,
                     i32 y, f32 factor);
