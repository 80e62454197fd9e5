// Tests of the heap operations, array growth and the power-of-two rule.
#include "base/base_memory.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <vector>

// Checks the heap calls first, then the growable array whose storage comes from them, then
// rounding up to a power of two. The array tests ask `os_alloc_size` about `array.data` to confirm
// that the stated capacity matches the block really held. Tests that let `array_init` allocate
// release `array.data` themselves with `os_free`. Pushes are checked for growth, for sources
// inside the array itself, and for refusals that must change nothing.
TEST(BaseHeap, SizeIsExactlyWhatWasAsked) {
    // Size 0 must still give a real block, and 15, 16 and 17 lie around the 16-byte alignment,
    // where a rounded size would show up.
    for (u32 size : {0u, 1u, 15u, 16u, 17u, 4096u}) {
        void *block = os_alloc(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(os_alloc_size(block), size);
        EXPECT_EQ((uintptr_t)block % 16, 0u) << size;
        os_free(block);

        u8 *zeroed = (u8 *)os_alloc_zeroed(size);
        ASSERT_NE(zeroed, nullptr) << size;
        EXPECT_EQ(os_alloc_size(zeroed), size);
        for (u32 i = 0; i < size; i += 1) ASSERT_EQ(zeroed[i], 0) << "byte " << i << " of " << size;
        os_free(zeroed);
    }
}

TEST(BaseHeap, ReallocKeepsContentsAndTracksSize) {
    u8 *block = (u8 *)os_realloc(nullptr, 8); // acts as os_alloc
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(os_alloc_size(block), 8u);
    memcpy(block, "abcdefgh", 8);

    block = (u8 *)os_realloc(block, 100000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(os_alloc_size(block), 100000u);
    EXPECT_EQ(memcmp(block, "abcdefgh", 8), 0);

    // Shrinking keeps the leading bytes that still fit and must report the new size, not that of
    // the larger block.
    block = (u8 *)os_realloc(block, 3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(os_alloc_size(block), 3u);
    EXPECT_EQ(memcmp(block, "abc", 3), 0);
    os_free(block);
    os_free(nullptr);
}

// An array of i32 whose every slot holds 1, 2, ... up to its capacity.
static Array full_array_of_ints(i32 capacity) {
    Array array;
    array_init(&array, 4, capacity);
    for (i32 i = 0; i < capacity; i += 1) ((i32 *)array.data)[i] = i + 1;
    // The slots were filled directly, not pushed, so the count is still 0 and has to be set by
    // hand.
    array.count = capacity;
    return array;
}

TEST(BaseArray, InitAllocatesCapacity) {
    Array array;
    array_init(&array, 4, 256);
    ASSERT_NE(array.data, nullptr);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 256);
    EXPECT_EQ(os_alloc_size(array.data), 1024u);
    os_free(array.data);

    // A byte count beyond 32 bits leaves an empty array rather than a wrapped one.
    array_init(&array, 1024, 0x400000);
    // 1024 times 0x400000 is 2^32, which wraps to 0 in 32 bits. A null pointer with capacity 0
    // keeps later code from trusting slots that do not exist.
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0);
}

TEST(BaseArray, GrowthRule) {
    struct Case {
        i32 element_size, capacity, count, n, expected_capacity;
    };
    // Below 8 MiB the capacity doubles until the push fits: 1 slot and 5 new elements go 1, 2, 4,
    // 8. From 8 MiB on it grows by 8 MiB worth of elements: 3000000 + 8388608 / 4 = 5097152. For a
    // 16 MiB element that step would be 0 elements, so the last case makes sure the capacity still
    // rises.
    const Case cases[] = {
        {4, 4, 4, 1, 8},
        {2, 1, 0, 5, 8},
        {4, 2097151, 2097151, 1, 4194302}, // just under 8 MiB: doubles
        {4, 2097152, 2097152, 1, 4194304}, // 8 MiB: linear step
        {4, 3000000, 3000000, 1, 5097152},
        {4, 8, 3, 5, 8}, // fits: no growth
        {0x1000000, 1, 1, 1, 2}, // element above the linear step still grows
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "element " << c.element_size << ", capacity " << c.capacity
                                        << ", count " << c.count << ", n " << c.n);
        Array array;
        array_init(&array, c.element_size, c.capacity);
        ASSERT_NE(array.data, nullptr);
        array.count = c.count;
        // With a null source the push only makes room, so the test checks the bookkeeping and not
        // the contents of the new slots.
        void *last = array_push(&array, c.element_size, c.n, nullptr);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(array.capacity, c.expected_capacity);
        EXPECT_EQ(array.count, c.count + c.n);
        EXPECT_EQ(os_alloc_size(array.data), (u32)c.expected_capacity * (u32)c.element_size);
        EXPECT_EQ(last, (u8 *)array.data + (i64)(array.count - 1) * c.element_size);
        os_free(array.data);
    }
}

TEST(BaseArray, PushesKeepEarlierElementsAcrossGrowth) {
    Array array;
    array_init(&array, 2, 1);
    // Growth happens only when the array is full: the third push takes 2 to 4, the fourth fits,
    // and the fifth takes 4 to 8.
    const i32 expected_capacities[] = {1, 2, 4, 4, 8};
    for (u16 i = 0; i < 5; i += 1) {
        u16 value = (u16)(100 + i);
        u16 *last = (u16 *)array_push(&array, 2, 1, &value);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(*last, value);
        EXPECT_EQ(array.capacity, expected_capacities[i]) << "after push " << i;
    }
    for (u16 i = 0; i < 5; i += 1) EXPECT_EQ(((u16 *)array.data)[i], 100 + i);
    os_free(array.data);
}

TEST(BaseArray, ResultPointsAtLastNewElement) {
    Array array;
    array_init(&array, 4, 8);
    const i32 values[] = {7, 8, 9};
    i32 *last = (i32 *)array_push(&array, 4, 3, values);
    // Pushing three elements onto an empty array returns the address of index 2, the last one
    // added, not the first.
    EXPECT_EQ(last, (i32 *)array.data + 2);
    EXPECT_EQ(*last, 9);
    os_free(array.data);
}

TEST(BaseArray, PushFromInsideItself) {
    struct Case {
        i32 capacity, count, from, n;
        std::vector<i32> expected;
    };
    const Case cases[] = {
        {8, 3, 1, 4, {1, 2, 3, 2, 3, 4, 5}},    // room left: source and target overlap
        {4, 4, 1, 2, {1, 2, 3, 4, 2, 3}},       // full: the storage moves under the source
        {4, 4, 0, 4, {1, 2, 3, 4, 1, 2, 3, 4}}, // the whole array onto its end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", count " << c.count << ", from "
                                        << c.from << ", n " << c.n);
        Array array = full_array_of_ints(c.capacity);
        // Lowering the count leaves the slots behind it filled. The first case relies on this: it
        // copies slots 1 to 4, which hold 2, 3, 4, 5, although only three elements count as
        // present. A plain forward copy would reread slots it had just overwritten and end in 2,
        // 3, 2, 3.
        array.count = c.count;
        // The source address is worked out before the call, so when a full array moves to new
        // storage the push has to find the elements there.
        ASSERT_NE(array_push(&array, 4, c.n, (i32 *)array.data + c.from), nullptr);
        EXPECT_EQ(std::vector<i32>((i32 *)array.data, (i32 *)array.data + array.count), c.expected);
        os_free(array.data);
    }
}

TEST(BaseArray, RefusedPushesLeaveArrayUnchanged) {
    // Lives on the stack, so a refused push must neither free nor reallocate it. Some cases claim
    // far more elements than these four, which works only if the refusal comes before any element
    // is touched.
    i32 storage[4] = {1, 2, 3, 4};
    struct Case {
        const char *what;
        Array array;
        i32 element_size, n;
    };
    const Case cases[] = {
        {"n = 0", {2, storage, 4}, 4, 0},
        {"negative n", {2, storage, 4}, 4, -3},
        {"capacity 0", {0, nullptr, 0}, 4, 1},
        {"count would pass 2^31", {INT32_MAX - 1, storage, INT32_MAX - 1}, 1, 5},
        {"storage would pass 2^31 bytes", {0x200000, storage, 0x200000}, 1024, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy so that the case keeps the original values to compare with afterwards.
        Array array = c.array;
        EXPECT_EQ(array_push(&array, c.element_size, c.n, storage), nullptr);
        EXPECT_EQ(array.count, c.array.count);
        EXPECT_EQ(array.capacity, c.array.capacity);
        EXPECT_EQ(array.data, c.array.data);
    }
}

TEST(BaseArray, NextPowerOfTwo) {
    struct Case {
        u32 x, expected;
    };
    // A power of two gives itself and anything between rounds up, so 28000 becomes 32768. Zero
    // gives 1, and the result 0 is left to mean that nothing fits.
    const Case cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16},
        {28000, 32768}, {0x80000000u, 0x80000000u},
        {0x80000001u, 0}, // no u32 power of two is that large
    };
    for (const Case &c : cases) EXPECT_EQ(next_power_of_two(c.x), c.expected) << "x = " << c.x;
}
