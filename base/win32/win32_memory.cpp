// Heap blocks on Windows: the process heap, which also knows each block's size.
#include "base/base_memory.h"

#include <windows.h>

void *os_alloc(u32 size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void *os_alloc_zeroed(u32 size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

void *os_realloc(void *block, u32 new_size) {
    // NOTE: the heap refuses to resize a null block, which other heaps treat as a new one.
    if (!block) return os_alloc(new_size);
    return HeapReAlloc(GetProcessHeap(), 0, block, new_size);
}

void os_free(void *block) {
    if (block) HeapFree(GetProcessHeap(), 0, block);
}

u32 os_alloc_size(void *block) {
    SIZE_T size = block ? HeapSize(GetProcessHeap(), 0, block) : (SIZE_T)-1;
    return size == (SIZE_T)-1 || size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)size;
}
