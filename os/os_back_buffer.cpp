// The window's back buffer: made with the client size, following it on every
// resize with storage that only grows, and released when the window closes.
// The storage itself comes from back_buffer_memory.
#include "os/os_back_buffer.h"

#include "base/base_memory.h"
#include "os/os.h"

static void *heap_grow(void *block, u32, u32 new_bytes)
{
    return block ? os_realloc(block, new_bytes) : os_alloc(new_bytes);
}

const BackBufferMemory HEAP_BACK_BUFFER_MEMORY = {os_alloc, heap_grow, os_free};
const BackBufferMemory *back_buffer_memory = &HEAP_BACK_BUFFER_MEMORY;

// The largest power of two a bitmap's i32 capacity can hold.
static const u64 MAX_BACK_BUFFER_BYTES = 1u << 30;

// Bytes of storage for a width x height buffer: the next power of two of its
// pixel bytes, 1 for an empty area. Sizes beyond MAX_BACK_BUFFER_BYTES come
// back as they are, so that the caller can refuse them instead of wrapping.
static u64 back_buffer_storage(i32 width, i32 height)
{
    if (width <= 0 || height <= 0) return 1;
    u64 bytes = (u64)width * (u64)height * 4;
    if (bytes > MAX_BACK_BUFFER_BYTES) return bytes;
    return next_power_of_two((u32)bytes);
}

void os_create_back_buffer(Window *window)
{
    window->flags |= WINDOW_BACK_BUFFER;
    u64 storage = back_buffer_storage(window->client_width, window->client_height);
    u32 *pixels = storage <= MAX_BACK_BUFFER_BYTES ? (u32 *)back_buffer_memory->alloc((u32)storage) : nullptr;
    // Without storage the buffer stays empty, so nothing is drawn outside it.
    if (!pixels) {
        window->back_buffer = Bitmap{};
        return;
    }
    window->back_buffer = Bitmap{window->client_width, window->client_height, pixels, (i32)storage, 0};
}

void os_resize_back_buffer(Window *window)
{
    os_size_back_buffer(window, window->client_width, window->client_height);
}

void os_size_back_buffer(Window *window, i32 width, i32 height)
{
    Bitmap *buffer = &window->back_buffer;
    u64 storage = back_buffer_storage(width, height);
    if (storage > (u64)buffer->capacity) {
        void *grown = nullptr;
        if (storage <= MAX_BACK_BUFFER_BYTES) {
            grown = back_buffer_memory->grow(buffer->pixels, (u32)buffer->capacity, (u32)storage);
        }
        // The old block stays, but a size it cannot hold must not be drawn into.
        if (!grown) {
            buffer->width = 0;
            buffer->height = 0;
            return;
        }
        buffer->pixels = (u32 *)grown;
        buffer->capacity = (i32)storage;
    }
    buffer->width = width;
    buffer->height = height;
}

void os_free_back_buffer(Window *window)
{
    if (window->back_buffer.pixels) back_buffer_memory->release(window->back_buffer.pixels);
    window->flags &= (u16)~WINDOW_BACK_BUFFER;
    window->back_buffer = Bitmap{};
}
