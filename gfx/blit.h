// Copying pixel rectangles between bitmaps: plain, cut-out and blended copies,
// with clipping on all four sides, and the same with an opacity factor.
#pragma once

#include "base/base_types.h"

void blit(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y);
// Below 1 the factor scales every source alpha and the result is blended;
// 1 or more (or NaN) is blit; 0 or less draws nothing.
void blit_alpha(Bitmap *destination, const Bitmap *source, Rect source_rect, i32 x, i32 y, f32 factor);
// Blends one straight-alpha pixel over another (the blend path of blit).
u32 blend_pixel(u32 source, u32 destination);
