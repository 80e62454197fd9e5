// Presenting the back buffer on Win32: one StretchDIBits of the 32-bit
// top-down pixels onto the window's own device context.
#include "os/win32/win32_private.h"

void os_present(Window *window) {
    if (!window) return;
    u16 needed = WINDOW_OPEN | WINDOW_BACK_BUFFER;
    if ((window->flags & needed) != needed || !window->back_buffer.pixels) return;
    const Bitmap *buffer = &window->back_buffer;
    i32 width = buffer->width < window->client_width ? buffer->width : window->client_width;
    i32 height = buffer->height < window->client_height ? buffer->height : window->client_height;
    // A minimised window has nothing to show.
    if (width <= 0 || height <= 0) return;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: the first row in memory is the top row
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits((HDC)window->device_context, 0, 0, window->client_width, window->client_height,
                  0, 0, buffer->width, buffer->height, buffer->pixels, &info, DIB_RGB_COLORS,
                  SRCCOPY);
}
