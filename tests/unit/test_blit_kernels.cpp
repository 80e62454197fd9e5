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

// The faded blend of opaque runs: one alpha for every source pixel. Over
// opaque destinations the game's alpha goes through integer weights, every
// other alpha through them or through the float arithmetic.
TEST(BlitKernelSets, UniformAlphaBlendMatchesTheReference)
{
    KernelSets sets = simd_kernel_sets();
    for (f32 factor : GAME_FACTORS) {
        u32 alpha = fade_pixel(0xFF000000u, factor) >> 24;
        SCOPED_TRACE("alpha " + std::to_string(alpha) + " of the game's factor");
        for (const BlitKernels *kernels : sets) {
            EXPECT_TRUE(kernels->blends_uniform_in_integers(alpha)) << kernels->name;
        }
        EXPECT_EQ(check_every_pair_over_opaque(sets, {KERNEL_UNIFORM, 1.0f, alpha}), "");
        EXPECT_EQ(check_translucent_destinations(sets, {KERNEL_UNIFORM, 1.0f, alpha}), "");
        EXPECT_EQ(check_opaque_with_holes(sets, {KERNEL_UNIFORM, 1.0f, alpha}, 1 << 20), "");
    }
    for (u32 alpha = 0; alpha < 256; alpha++) {
        SCOPED_TRACE("alpha " + std::to_string(alpha));
        EXPECT_EQ(check_channel_pairs_over_opaque(sets, {KERNEL_UNIFORM, 1.0f, alpha}, 255), "");
        EXPECT_EQ(check_random_pixels(sets, {KERNEL_UNIFORM, 1.0f, alpha}, 1 << 14), "");
    }
}

// Integer weights are taken only where they were found to give the float
// bytes; an alpha whose weights exist but round differently keeps the floats.
TEST(BlitKernelSets, IntegerWeightsOnlyWhereTheyGiveTheFloatBytes)
{
    const struct {
        u32 alpha;
        bool integers;
        const char *what;
    } cases[] = {
        {102, true, "two fifths, the game's faded cards"},
        {51, true, "one fifth"},
        {85, false, "one third: the float sums fall just below whole numbers that the integers reach"},
        {1, false, "1/255 has no weights small enough"},
        {0, false, "settled without arithmetic"},
        {255, false, "settled without arithmetic"},
    };
    EXPECT_FALSE(BLIT_KERNELS_SCALAR.blends_uniform_in_integers(102)) << "the reference stays in floats";
    for (const BlitKernels *kernels : simd_kernel_sets()) {
        for (const auto &c : cases) {
            EXPECT_EQ(kernels->blends_uniform_in_integers(c.alpha), c.integers)
                << kernels->name << ", alpha " << c.alpha << ": " << c.what;
        }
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
