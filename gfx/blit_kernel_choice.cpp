// Which kernel set the blits use: the widest one the processor (and the
// system, for the AVX registers) supports, asked once.
#include "gfx/blit_kernels.h"

i32 blit_kernels_supported(const BlitKernels **sets, i32 max)
{
    const BlitKernels *found[4];
    i32 count = 0;
    found[count++] = &BLIT_KERNELS_SCALAR;
#ifdef BLIT_X86_KERNELS
    __builtin_cpu_init();
    found[count++] = &BLIT_KERNELS_SSE2; // part of every x86-64 processor
    if (__builtin_cpu_supports("sse4.1")) found[count++] = &BLIT_KERNELS_SSE41;
    if (__builtin_cpu_supports("avx2")) found[count++] = &BLIT_KERNELS_AVX2;
#endif
    for (i32 i = 0; i < count && i < max; i++) sets[i] = found[i];
    return count;
}

static const BlitKernels *choose_kernels()
{
    const BlitKernels *sets[4];
    i32 count = blit_kernels_supported(sets, 4);
    return sets[count - 1];
}

const BlitKernels *blit_kernels()
{
    static const BlitKernels *chosen = choose_kernels();
    return chosen;
}
