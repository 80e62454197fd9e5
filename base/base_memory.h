// Heap blocks and growable arrays. The five heap operations are implemented
// per OS (base/posix/, base/win32/); arrays and next_power_of_two once, in
// base/base_array.cpp.
#pragma once

#include "base/base_types.h"

// --- implemented per OS -----------------------------------------------------
void *os_alloc(u32 size);        // undefined contents, or null
void *os_alloc_zeroed(u32 size); // zero-filled, or null
// Resizes a block (it may move); null leaves the old block untouched and owned by the caller.
void *os_realloc(void *block, u32 new_size);
void os_free(void *block);
// The size asked for when the block was made or last resized; all bits set when unknown.
u32 os_alloc_size(void *block);

// --- implemented once -------------------------------------------------------
// Contiguous elements; the element size is passed to every operation.
struct Array {
    i32 count;
    void *data;
    i32 capacity;
};

// data = os_alloc(capacity * element_size); capacity is 0 when that fails.
void array_init(Array *array, i32 element_size, i32 capacity);
// Appends n elements copied from source (which may lie inside the array), or
// leaves them unwritten when source is null. Grows by doubling below 8 MiB of
// storage, then by 8 MiB worth of elements. Returns the last element added,
// or null when n <= 0 or growing failed.
void *array_push(Array *array, i32 element_size, i32 n, const void *source);
// Smallest power of two not below x (1 for 0 and 1; 0 above 2^31, where no u32 power of two fits).
u32 next_power_of_two(u32 x);
