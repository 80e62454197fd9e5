// Where back buffers keep their pixels: the heap, unless a backend that can
// hand pixels to the system without copying them puts in memory of its own
// (the X11 backend: a segment shared with the server). The sizes, the
// power-of-two rule and the growth of os_back_buffer.cpp stay the same.
#pragma once

#include "base/base_types.h"

struct BackBufferMemory {
    void *(*alloc)(u32 bytes); // undefined contents, or null
    // A block of new_bytes holding the first old_bytes of block (which may be
    // null); on null the old block stays as it was.
    void *(*grow)(void *block, u32 old_bytes, u32 new_bytes);
    void (*release)(void *block);
};

extern const BackBufferMemory HEAP_BACK_BUFFER_MEMORY;
// HEAP_BACK_BUFFER_MEMORY until a backend installs its own, before it makes
// its first back buffer.
extern const BackBufferMemory *back_buffer_memory;
