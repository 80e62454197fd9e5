// The SIMD kernel sets against the scalar reference, byte for byte: every
// alpha and channel pair over opaque pixels, every alpha pair and a large
// random sample over translucent ones, with the game's opacity factors.
#include <gtest/gtest.h>

#include "tests/unit/kernel_exactness.h"

namespace {

const KernelCall BLEND = {KERNEL_BLEND, 1.0f, 0};

TEST(BlitKernelSets, TheWidestSupportedSetIsChosen)
{
    const BlitKernels *sets[8];
    i32 count = blit_kernels_supported(sets, 8);
    ASSERT_GE(count, 1);
    EXPECT_EQ(sets[0], &BLIT_KERNELS_SCALAR);
    EXPECT_EQ(blit_kernels(), sets[count - 1]);
#ifdef BLIT_X86_KERNELS
    EXPECT_GE(count, 2) << "SSE2 is part of every x86-64 processor";
#endif
}

TEST(BlitKernelSets, BlendMatchesTheReference)
{
    KernelSets sets = simd_kernel_sets();
    EXPECT_EQ(check_every_pair_over_opaque(sets, BLEND), "");
    EXPECT_EQ(check_translucent_destinations(sets, BLEND), "");
}

TEST(BlitKernelSets, FadedBlendMatchesTheReference)
{
    KernelSets sets = simd_kernel_sets();
    for (f32 factor : GAME_FACTORS) {
        SCOPED_TRACE("the game's factor " + std::to_string(factor));
        EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_FADED, factor, 0}), "");
        EXPECT_EQ(check_translucent_destinations(sets, {KERNEL_FADED, factor, 0}), "");
    }
    // The smallest factor that leaves an opaque pixel visible, the largest
    // below 1, and a spread between them.
    const f32 other_factors[] = {1.0f / 255.0f, 0.001f, 0.25f, 0.5f, 0.75f, 0.99999994f};
    for (f32 factor : other_factors) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        EXPECT_EQ(check_random_pixels(sets, {KERNEL_FADED, factor, 0}, 1 << 18), "");
    }
}

// The faded blend of opaque runs: one alpha for every source pixel.
TEST(BlitKernelSets, UniformAlphaBlendMatchesTheReference)
{
    KernelSets sets = simd_kernel_sets();
    for (f32 factor : GAME_FACTORS) {
        u32 alpha = fade_pixel(0xFF000000u, factor) >> 24;
        SCOPED_TRACE("alpha " + std::to_string(alpha) + " of the game's factor");
        EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_UNIFORM, 1.0f, alpha}), "");
        EXPECT_EQ(check_translucent_destinations(sets, {KERNEL_UNIFORM, 1.0f, alpha}), "");
    }
    for (u32 alpha = 0; alpha < 256; alpha++) {
        SCOPED_TRACE("alpha " + std::to_string(alpha));
        EXPECT_EQ(check_random_pixels(sets, {KERNEL_UNIFORM, 1.0f, alpha}, 1 << 14), "");
    }
}

TEST(BlitKernelSets, CopyCutOutAndEmptyFillMatchTheReference)
{
    KernelSets sets = simd_kernel_sets();
    EXPECT_EQ(check_random_pixels(sets, {KERNEL_COPY, 1.0f, 0}, 1 << 16), "");
    EXPECT_EQ(check_translucent_destinations(sets, {KERNEL_CUT_OUT, 1.0f, 0}), "");
    EXPECT_EQ(check_translucent_destinations(sets, {KERNEL_FILL_EMPTY, 1.0f, 0}), "");
}

} // namespace
