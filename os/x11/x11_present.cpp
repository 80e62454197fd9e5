// Presenting the back buffer on X11. Where the server shares memory with us
// the back buffer's pixels live in a MIT-SHM segment of their own, so that a
// present is one XShmPutImage and the sync; otherwise (a remote server, or
// more back buffers than records) they stay on the heap and go by XPutImage.
#include "os/x11/x11_private.h"

#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "base/base_memory.h"

// Smaller buffers (an empty or tiny client area) are not worth a segment.
static const u32 MIN_SHARED_BYTES = 4096;

// Whether the server takes shared images of our visual as whole 32-bit
// words; asked once.
static bool x11_shm_available() {
    if (x11.shm_checked) return x11.shm_usable;
    x11.shm_checked = true;
    x11.shm_usable = false;
    if (!XShmQueryExtension(x11.display)) return false;
    XShmSegmentInfo probe = {};
    XImage *image = XShmCreateImage(x11.display, x11.visual, (unsigned)x11.depth, ZPixmap, nullptr,
                                    &probe, 1, 1);
    if (!image) return false;
    x11.shm_usable = image->bits_per_pixel == 32;
    XDestroyImage(image);
    return x11.shm_usable;
}

X11SharedPixels *x11_find_shared_pixels(const void *pixels) {
    if (!pixels) return nullptr;
    for (X11SharedPixels &shared : x11.shared_pixels) {
        if (shared.pixels == pixels) return &shared;
    }
    return nullptr;
}

// A segment of bytes attached on both sides, or null when the server will not
// share memory with us (then it is never asked again) or no record is free.
static void *x11_share_pixels(u32 bytes) {
    if (!x11.display || bytes < MIN_SHARED_BYTES || !x11_shm_available()) return nullptr;
    X11SharedPixels *record = nullptr;
    for (X11SharedPixels &shared : x11.shared_pixels) {
        if (!shared.pixels && !record) record = &shared;
    }
    if (!record) return nullptr;

    XShmSegmentInfo segment = {};
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) return nullptr;
    segment.shmaddr = (char *)shmat(segment.shmid, nullptr, 0);
    if (segment.shmaddr == (char *)-1) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    segment.readOnly = False;
    record->segment = segment;

    // NOTE: a server reached over the network (or in another IPC namespace)
    // advertises the extension and still refuses the attach, which only shows
    // as an asynchronous error: hence the trap, which also keeps the refusal
    // out of the log, since it only selects the plain path.
    x11_trap_errors();
    Status attached = XShmAttach(x11.display, &record->segment);
    int attach_error = x11_untrap_errors();
    // Marked for removal at once: the segment goes when both sides detach,
    // even if the program dies.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || attach_error) {
        shmdt(segment.shmaddr);
        *record = X11SharedPixels{};
        x11.shm_usable = false;
        return nullptr;
    }
    record->pixels = segment.shmaddr;
    return segment.shmaddr;
}

static void x11_unshare_pixels(X11SharedPixels *shared) {
    if (shared->image) {
        shared->image->data = nullptr; // the segment is not the image's to free
        XDestroyImage(shared->image);
    }
    XShmDetach(x11.display, &shared->segment);
    XSync(x11.display, False);
    shmdt(shared->segment.shmaddr);
    *shared = X11SharedPixels{};
}

static void *x11_alloc_pixels(u32 bytes) {
    void *shared = x11_share_pixels(bytes);
    return shared ? shared : os_alloc(bytes);
}

static void x11_release_pixels(void *block) {
    X11SharedPixels *shared = x11_find_shared_pixels(block);
    if (shared) x11_unshare_pixels(shared);
    else os_free(block);
}

// Growth moves the pixels into a new block, shared where it can be, since a
// segment cannot grow in place.
static void *x11_grow_pixels(void *block, u32 old_bytes, u32 new_bytes) {
    void *grown = x11_alloc_pixels(new_bytes);
    if (!grown || !block) return grown;
    memcpy(grown, block, old_bytes);
    x11_release_pixels(block);
    return grown;
}

const BackBufferMemory X11_BACK_BUFFER_MEMORY = {x11_alloc_pixels, x11_grow_pixels, x11_release_pixels};

// The shared image of the whole buffer at its current size, or null when the
// server's format does not match our rows (then the plain path serves).
static XImage *x11_shared_image(X11SharedPixels *shared, const Bitmap *buffer) {
    XImage *image = shared->image;
    if (image && image->width == buffer->width && image->height == buffer->height) return image;
    if (image) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    image = XShmCreateImage(x11.display, x11.visual, (unsigned)x11.depth, ZPixmap,
                            (char *)shared->pixels, &shared->segment, (unsigned)buffer->width,
                            (unsigned)buffer->height);
    if (image && (image->bits_per_pixel != 32 || image->bytes_per_line != buffer->width * 4)) {
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }
    shared->image = image;
    return image;
}

// The pixels described in place: 0xAARRGGBB little-endian words are the
// 32-bit ZPixmap of a depth-24 visual with red mask 0xff0000.
static void x11_put_plain(Window *window, i32 width, i32 height) {
    XImage image = {};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = (char *)window->back_buffer.pixels;
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = x11.depth;
    image.bytes_per_line = window->back_buffer.width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    if (!XInitImage(&image)) return;
    XPutImage(x11.display, x11_window_id(window), (GC)window->device_context, &image, 0, 0, 0, 0,
              (unsigned)width, (unsigned)height);
}

void os_present(Window *window) {
    if (!window || !x11.display) return;
    u16 needed = WINDOW_OPEN | WINDOW_BACK_BUFFER;
    if ((window->flags & needed) != needed || !window->back_buffer.pixels) return;
    i32 width = window->back_buffer.width < window->client_width ? window->back_buffer.width
                                                                 : window->client_width;
    i32 height = window->back_buffer.height < window->client_height ? window->back_buffer.height
                                                                    : window->client_height;
    if (width <= 0 || height <= 0) return;
    X11SharedPixels *shared = x11_find_shared_pixels(window->back_buffer.pixels);
    XImage *image = shared ? x11_shared_image(shared, &window->back_buffer) : nullptr;
    if (image) {
        XShmPutImage(x11.display, x11_window_id(window), (GC)window->device_context, image, 0, 0, 0,
                     0, (unsigned)width, (unsigned)height, False);
    } else {
        x11_put_plain(window, width, height);
    }
    if (window->flags & WINDOW_COLOR_KEY) x11_shape_color_key(window, width, height);
    // The caller draws into the pixels again next frame; the server must be done.
    XSync(x11.display, False);
}
