// The blit kernels eight pixels at a time with AVX2. Built with -mavx2;
// called only where the processor and the system support it.
#include "gfx/blit_kernels.h"
#ifdef BLIT_X86_KERNELS
#include "gfx/blit_lanes_256.h"
#include "gfx/blit_lanes_kernels.h"

const BlitKernels BLIT_KERNELS_AVX2 = BLIT_KERNELS_OF("avx2", LaneKernels);
#endif
