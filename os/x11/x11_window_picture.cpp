// The picture of a window's client area, or of the whole screen, read back
// from the X server and encoded as a PNG file for the clipboard.
#include "os/x11/x11_private.h"

#include "base/base_memory.h"

// The encoder's blocks come from the layer's heap, so its result is an
// ordinary heap block.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_MALLOC(size) os_alloc((u32)(size))
#define STBIW_REALLOC(block, size) os_realloc(block, (u32)(size))
#define STBIW_FREE(block) os_free(block)
#include <stb_image_write.h>

// One colour channel of a pixel value, as 8 bits.
static u8 x11_channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long top = mask >> shift;
    return (u8)(((pixel & mask) >> shift) * 255 / top);
}

Str x11_png_of_window(Window *window) {
    X11Window source = window ? x11_window_id(window) : x11.root;
    i32 width = window ? window->client_width : DisplayWidth(x11.display, x11.screen);
    i32 height = window ? window->client_height : DisplayHeight(x11.display, x11.screen);
    if (width <= 0 || height <= 0) return Str{};

    // A window that is not fully on the screen cannot be read: the request fails.
    x11_trap_errors();
    XImage *image = XGetImage(x11.display, source, 0, 0, (unsigned)width, (unsigned)height,
                              AllPlanes, ZPixmap);
    int error = x11_untrap_errors();
    if (!image || error) {
        if (image) XDestroyImage(image);
        return Str{};
    }
    u8 *rgb = (u8 *)os_alloc((u32)width * (u32)height * 3);
    if (rgb) {
        u8 *at = rgb;
        for (i32 y = 0; y < height; y++) {
            for (i32 x = 0; x < width; x++) {
                unsigned long pixel = XGetPixel(image, x, y);
                *at++ = x11_channel(pixel, image->red_mask);
                *at++ = x11_channel(pixel, image->green_mask);
                *at++ = x11_channel(pixel, image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    if (!rgb) return Str{};
    int length = 0;
    u8 *png = stbi_write_png_to_mem(rgb, width * 3, width, height, 3, &length);
    os_free(rgb);
    return png ? Str{(i64)length, (char *)png} : Str{};
}
