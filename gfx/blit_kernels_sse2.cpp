// The blit kernels four pixels at a time with SSE2, which every x86-64
// processor has.
#include "gfx/blit_kernels.h"
#ifdef BLIT_X86_KERNELS
#include "gfx/blit_lanes_128.h"
#include "gfx/blit_lanes_kernels.h"

const BlitKernels BLIT_KERNELS_SSE2 = BLIT_KERNELS_OF("sse2", LaneKernels);
#endif
