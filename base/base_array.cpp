// Growable arrays over the heap operations, and the power-of-two rule that
// sizes pixel storage and the slot list.
#include "base/base_memory.h"

#include <stdint.h>
#include <string.h>

// Storage doubles while it is at most this many bytes, then grows linearly.
static const i64 ARRAY_DOUBLING_LIMIT = 0x7FFFFF;
static const i64 ARRAY_LINEAR_STEP = 0x800000;

void array_init(Array *array, i32 element_size, i32 capacity) {
    array->count = 0;
    array->data = nullptr;
    array->capacity = 0;
    i64 bytes = (i64)capacity * element_size;
    if (capacity < 0 || element_size <= 0 || bytes > INT32_MAX) return;
    array->data = os_alloc((u32)bytes);
    if (array->data) array->capacity = capacity;
}

void *array_push(Array *array, i32 element_size, i32 n, const void *source) {
    if (n <= 0 || element_size <= 0) return nullptr;
    i64 needed = (i64)array->count + n;
    if (needed > INT32_MAX) return nullptr;

    if (array->capacity < needed) {
        // A capacity of 0 never doubles, so such an array cannot grow.
        if (array->capacity <= 0) return nullptr;
        // An element larger than the linear step still grows by one slot.
        i64 step = ARRAY_LINEAR_STEP / element_size;
        if (step < 1) step = 1;
        i64 capacity = array->capacity;
        while (capacity < needed) {
            if (capacity * element_size > ARRAY_DOUBLING_LIMIT) capacity += step;
            else capacity *= 2;
        }
        i64 bytes = capacity * element_size;
        if (bytes > INT32_MAX) return nullptr;

        // A source inside the old storage moves with it.
        uintptr_t old_start = (uintptr_t)array->data;
        uintptr_t old_end = old_start + (uintptr_t)array->capacity * (uintptr_t)element_size;
        uintptr_t from = (uintptr_t)source;
        bool source_inside = source && array->data && from >= old_start && from < old_end;

        void *data = os_realloc(array->data, (u32)bytes);
        if (!data) return nullptr;
        if (source_inside) source = (const u8 *)data + (from - old_start);
        array->data = data;
        array->capacity = (i32)capacity;
    }

    u8 *elements = (u8 *)array->data;
    if (source) {
        memmove(elements + (i64)array->count * element_size, source, (size_t)n * (size_t)element_size);
    }
    array->count += n;
    return elements + (i64)(array->count - 1) * element_size;
}

u32 next_power_of_two(u32 x) {
    if (x <= 1) return 1;
    // No u32 power of two lies above 2^31.
    if (x > 0x80000000u) return 0;
    return 1u << (32 - __builtin_clz(x - 1));
}
