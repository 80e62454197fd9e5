// Tests of the back buffer's storage: its power-of-two size, growth without
// shrinking, refusal of sizes no storage can hold, and release.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "base/base_memory.h"
#include "os/os.h"

namespace {

// The window is zeroed apart from these fields, so the back buffer starts with no pixels and no
// capacity, and WINDOW_OPEN is the one flag set. That lets the tests compare window.flags exactly.
Window window_of_size(i32 width, i32 height)
{
    Window window = {};
    window.flags = WINDOW_OPEN;
    window.client_width = width;
    window.client_height = height;
    return window;
}

// The block really holds the stated capacity, and every pixel can be written.
void expect_storage_holds_the_buffer(const Bitmap &buffer)
{
    // A failed ASSERT returns from this helper alone: the writes below are skipped, but the
    // calling test carries on.
    ASSERT_NE(buffer.pixels, nullptr);
    EXPECT_GE(os_alloc_size(buffer.pixels), (u32)buffer.capacity);
    // The product is taken in 64 bits so that the check itself cannot wrap for large sizes.
    EXPECT_GE((i64)buffer.capacity, (i64)buffer.width * buffer.height * 4);
    memset(buffer.pixels, 0x5A, (size_t)buffer.width * (size_t)buffer.height * 4);
}

TEST(BackBuffer, CreateTakesTheClientSizeWithPowerOfTwoStorage)
{
    // Capacity is in bytes, four per pixel, rounded up to a power of two: 840 x 600 needs
    // 2,016,000 and gets 2,097,152, while 1024 x 512 needs exactly 2,097,152 and must not be
    // doubled. An empty area still gets one byte, so pixels is non-null even for a minimised
    // window.
    const struct {
        i32 width, height, capacity;
    } cases[] = {
        {840, 600, 2097152},   // 2,016,000 bytes
        {1920, 1080, 8388608}, // 8,294,400 bytes
        {1024, 512, 2097152},  // exactly a power of two
        {1, 1, 4},
        {0, 0, 1}, // minimised
        {0, 600, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Window window = window_of_size(c.width, c.height);
        os_create_back_buffer(&window);
        EXPECT_EQ(window.back_buffer.width, c.width);
        EXPECT_EQ(window.back_buffer.height, c.height);
        EXPECT_EQ(window.back_buffer.capacity, c.capacity);
        EXPECT_EQ(window.back_buffer.flags, 0);
        EXPECT_EQ(window.flags, WINDOW_OPEN | WINDOW_BACK_BUFFER);
        expect_storage_holds_the_buffer(window.back_buffer);
        os_free_back_buffer(&window);
    }
}

// One window goes through all the steps in order, and each expected capacity depends on the
// largest size reached before it.
TEST(BackBuffer, StorageGrowsKeepingItsBytesAndNeverShrinks)
{
    Window window = window_of_size(840, 600);
    os_create_back_buffer(&window);
    const size_t old_bytes = 840 * 600 * 4;
    memset(window.back_buffer.pixels, 0x3C, old_bytes);

    // 2048 x 1024 needs 8,388,608 bytes, exactly the capacity already held, so the block must
    // stay. 2000 x 1100 needs 8,800,000 and moves up to the next power of two, 16,777,216.
    const struct {
        const char *what;
        i32 width, height, capacity;
        bool same_block;
    } steps[] = {
        {"grow", 1920, 1080, 8388608, false},
        {"shrink", 840, 600, 8388608, true},
        {"minimise", 0, 0, 8388608, true},
        {"within the storage", 2048, 1024, 8388608, true},
        {"grow again", 2000, 1100, 16777216, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        u32 *before = window.back_buffer.pixels;
        window.client_width = step.width;
        window.client_height = step.height;
        os_resize_back_buffer(&window);
        EXPECT_EQ(window.back_buffer.width, step.width);
        EXPECT_EQ(window.back_buffer.height, step.height);
        EXPECT_EQ(window.back_buffer.capacity, step.capacity);
        // Nothing is asserted about the address after growth, because a reallocation may extend
        // the block in place.
        if (step.same_block) {
            EXPECT_EQ(window.back_buffer.pixels, before) << "no reallocation without growth";
        }
        // Only the first step can check this, since the helper at the end of each step overwrites
        // the pixels with 0x5A. The bytes are kept as one flat block: with the width going from
        // 840 to 1920, they no longer line up with the same rows.
        if (&step == &steps[0]) { // growth keeps the old bytes
            const u8 *bytes = (const u8 *)window.back_buffer.pixels;
            EXPECT_EQ(bytes[0], 0x3C);
            EXPECT_EQ(bytes[old_bytes - 1], 0x3C);
        }
        expect_storage_holds_the_buffer(window.back_buffer);
    }
    os_free_back_buffer(&window);
}

TEST(BackBuffer, SizeFromAResizeEventNeedNotBeTheClientSize)
{
    Window window = window_of_size(10, 10);
    os_create_back_buffer(&window);
    // The size comes from the arguments while the client size stays 10 x 10. 300 x 200 needs
    // 240,000 bytes, which rounds up to 262,144.
    os_size_back_buffer(&window, 300, 200);
    EXPECT_EQ(window.back_buffer.width, 300);
    EXPECT_EQ(window.back_buffer.height, 200);
    EXPECT_EQ(window.back_buffer.capacity, 262144);
    expect_storage_holds_the_buffer(window.back_buffer);
    os_free_back_buffer(&window);
}

TEST(BackBuffer, AnAreaNoStorageCanHoldLeavesAnEmptyBuffer)
{
    // 32768 x 32769 pixels need 4 GiB and 128 KiB; counted in 32 bits that
    // wraps to a 128 KiB block that the drawing would overrun.
    Window window = window_of_size(32768, 32769);
    os_create_back_buffer(&window);
    EXPECT_EQ(window.back_buffer.width, 0);
    EXPECT_EQ(window.back_buffer.height, 0);
    // The flag is set even though the size was refused, and the resize below must still bring the
    // buffer to a usable size.
    EXPECT_TRUE(window.flags & WINDOW_BACK_BUFFER);

    window.client_width = 840;
    window.client_height = 600;
    os_resize_back_buffer(&window);
    EXPECT_EQ(window.back_buffer.width, 840);
    EXPECT_EQ(window.back_buffer.capacity, 2097152);
    u32 *pixels = window.back_buffer.pixels;
    expect_storage_holds_the_buffer(window.back_buffer);

    // A refusal after a success empties the size but keeps block and capacity, so drawing has no
    // area to write to and the free below still has the block to release.
    os_size_back_buffer(&window, 32768, 32769);
    EXPECT_EQ(window.back_buffer.width, 0);
    EXPECT_EQ(window.back_buffer.height, 0);
    EXPECT_EQ(window.back_buffer.pixels, pixels) << "the old block stays owned";
    EXPECT_EQ(window.back_buffer.capacity, 2097152);
    os_free_back_buffer(&window);
}

TEST(BackBuffer, FreeClearsTheFlagAndEveryField)
{
    Window window = window_of_size(64, 32);
    // A second, unrelated flag shows that the free clears WINDOW_BACK_BUFFER and leaves the rest
    // alone.
    window.flags |= WINDOW_FOCUSED;
    os_create_back_buffer(&window);
    os_free_back_buffer(&window);
    EXPECT_EQ(window.flags, WINDOW_OPEN | WINDOW_FOCUSED);
    EXPECT_EQ(window.back_buffer.width, 0);
    EXPECT_EQ(window.back_buffer.height, 0);
    EXPECT_EQ(window.back_buffer.pixels, nullptr);
    EXPECT_EQ(window.back_buffer.capacity, 0);
    EXPECT_EQ(window.back_buffer.flags, 0);
}

} // namespace
