// The blend built with fused multiply-add instructions available: its bytes
// must not change, which holds only while contraction stays off.
#include <gtest/gtest.h>

#include "gfx/blit.h"
#include "tests/unit/blend_cases.h"

TEST(BlendWithFma, BytesMatchUnfusedArithmetic)
{
    if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "this processor has no FMA";
    for (const BlendCase &c : BLEND_CASES) {
        EXPECT_EQ(pixel_text(blend_pixel(c.source, c.destination)), pixel_text(c.expected))
            << c.what << ": " << pixel_text(c.source) << " over " << pixel_text(c.destination);
    }
}
