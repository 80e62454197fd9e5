// The blend and the blit kernels built with fused multiply-add instructions
// available: their bytes must not change, which holds only while contraction
// stays off.
#include <gtest/gtest.h>

#include "gfx/blit.h"
#include "tests/unit/blend_cases.h"
#include "tests/unit/kernel_exactness.h"

namespace {

bool has_fma()
{
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

TEST(BlendWithFma, BytesMatchUnfusedArithmetic)
{
    if (!has_fma()) GTEST_SKIP() << "this processor has no FMA";
    for (const BlendCase &c : BLEND_CASES) {
        EXPECT_EQ(pixel_text(blend_pixel(c.source, c.destination)), pixel_text(c.expected))
            << c.what << ": " << pixel_text(c.source) << " over " << pixel_text(c.destination);
    }
}

// The scalar reference is built with FMA here too, so the cases above anchor
// it, and the kernels are compared with it.
TEST(BlendWithFma, KernelsMatchTheReference)
{
    if (!has_fma()) GTEST_SKIP() << "this processor has no FMA";
    KernelSets sets = simd_kernel_sets();
    EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_BLEND, 1.0f, 0}), "");
    EXPECT_EQ(check_random_pixels(sets, {KERNEL_BLEND, 1.0f, 0}, 1 << 20), "");
    for (f32 factor : GAME_FACTORS) {
        u32 alpha = fade_pixel(0xFF000000u, factor) >> 24;
        EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_FADED, factor, 0}), "");
        EXPECT_EQ(check_random_pixels(sets, {KERNEL_FADED, factor, 0}, 1 << 20), "");
        EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_UNIFORM, 1.0f, alpha}), "");
        EXPECT_EQ(check_opaque_with_holes(sets, {KERNEL_UNIFORM, 1.0f, alpha}, 1 << 20), "");
    }
}

} // namespace
