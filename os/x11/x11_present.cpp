// Presenting the back buffer on X11: through a MIT-SHM image where the server
// accepts one, else with a plain XPutImage of the pixels.
#include "os/x11/x11_private.h"

#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

static void x11_destroy_shm_image() {
    if (!x11.shm_image) return;
    XShmDetach(x11.display, &x11.shm_segment);
    XSync(x11.display, False);
    shmdt(x11.shm_segment.shmaddr);
    x11.shm_image->data = nullptr;
    XDestroyImage(x11.shm_image);
    x11.shm_image = nullptr;
}

// A shared image of exactly width x height, or false when the server will not
// share memory with us (then it is never asked again).
static bool x11_prepare_shm_image(i32 width, i32 height) {
    if (!x11.shm_checked) {
        x11.shm_checked = true;
        x11.shm_usable = XShmQueryExtension(x11.display);
    }
    if (!x11.shm_usable) return false;
    if (x11.shm_image && x11.shm_image->width == width && x11.shm_image->height == height) {
        return true;
    }
    x11_destroy_shm_image();

    // NOTE: the image keeps a pointer to its segment record, so the record
    // lives in the state, not on the stack.
    XShmSegmentInfo &segment = x11.shm_segment;
    segment = XShmSegmentInfo{};
    XImage *image = XShmCreateImage(x11.display, x11.visual, (unsigned)x11.depth, ZPixmap, nullptr,
                                    &segment, (unsigned)width, (unsigned)height);
    // The shared path copies whole 32-bit words; anything else takes the plain path.
    if (!image || image->bits_per_pixel != 32) {
        if (image) XDestroyImage(image);
        x11.shm_usable = false;
        return false;
    }
    segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)height,
                           IPC_CREAT | 0600);
    segment.shmaddr = segment.shmid >= 0 ? (char *)shmat(segment.shmid, nullptr, 0) : (char *)-1;
    if (segment.shmaddr == (char *)-1) {
        if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        x11.shm_usable = false;
        return false;
    }
    image->data = segment.shmaddr;
    segment.readOnly = False;

    // NOTE: a server reached over the network (or in another IPC namespace)
    // advertises the extension and still refuses the attach, which only shows
    // as an asynchronous error: hence the trap, which also keeps the refusal
    // out of the log, since it only selects the plain path.
    x11_trap_errors();
    Status attached = XShmAttach(x11.display, &segment);
    int attach_error = x11_untrap_errors();
    // Marked for removal at once: the segment goes when both sides detach,
    // even if the program dies.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached || attach_error) {
        shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        x11.shm_usable = false;
        return false;
    }
    x11.shm_image = image;
    return true;
}

static void x11_put_shared(Window *window, i32 width, i32 height) {
    XImage *image = x11.shm_image;
    const u32 *source = window->back_buffer.pixels;
    for (i32 row = 0; row < height; row++) {
        memcpy(image->data + (size_t)row * (size_t)image->bytes_per_line,
               source + (size_t)row * (size_t)window->back_buffer.width, (size_t)width * 4);
    }
    XShmPutImage(x11.display, x11_window_id(window), (GC)window->device_context, image, 0, 0, 0,
                 0, (unsigned)width, (unsigned)height, False);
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
    if (x11_prepare_shm_image(width, height)) {
        x11_put_shared(window, width, height);
    } else {
        x11_put_plain(window, width, height);
    }
    if (window->flags & WINDOW_COLOR_KEY) x11_shape_color_key(window, width, height);
    // The caller draws into the pixels again next frame; the server must be done.
    XSync(x11.display, False);
}
