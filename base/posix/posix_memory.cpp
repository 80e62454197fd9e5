// The five heap operations over the C library's allocator. Each block carries
// a 16-byte header in front of it holding the size asked for, so that
// os_alloc_size is exact and the block stays 16-byte aligned.
#include "base/base_memory.h"

#include <stdlib.h>

// Keeps the caller's pointer at the allocator's own 16-byte alignment.
struct alignas(16) PosixBlockHeader {
    u32 size;
};
static_assert(sizeof(PosixBlockHeader) == 16, "the header must keep blocks 16-byte aligned");

static PosixBlockHeader *posix_header_of(void *block) {
    return (PosixBlockHeader *)block - 1;
}

static void *posix_finish_block(void *raw, u32 size) {
    if (!raw) return nullptr;
    PosixBlockHeader *header = (PosixBlockHeader *)raw;
    header->size = size;
    return header + 1;
}

void *os_alloc(u32 size) {
    return posix_finish_block(malloc(sizeof(PosixBlockHeader) + (size_t)size), size);
}

void *os_alloc_zeroed(u32 size) {
    return posix_finish_block(calloc(1, sizeof(PosixBlockHeader) + (size_t)size), size);
}

void *os_realloc(void *block, u32 new_size) {
    if (!block) return os_alloc(new_size);
    void *raw = realloc(posix_header_of(block), sizeof(PosixBlockHeader) + (size_t)new_size);
    return posix_finish_block(raw, new_size);
}

void os_free(void *block) {
    if (block) free(posix_header_of(block));
}

u32 os_alloc_size(void *block) {
    if (!block) return 0xFFFFFFFFu;
    return posix_header_of(block)->size;
}
