// The blit kernels four pixels at a time with SSE4.1's byte shuffles and
// blends. Built with -msse4.1; called only where the processor has it.
#include "gfx/blit_kernels.h"
#ifdef BLIT_X86_KERNELS
#include "gfx/blit_lanes_128.h"
#include "gfx/blit_lanes_kernels.h"

const BlitKernels BLIT_KERNELS_SSE41 = BLIT_KERNELS_OF("sse4.1", LaneKernels);
#endif
