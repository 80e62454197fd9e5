// Moving and resizing a window by its outer or its client rectangle: the
// arithmetic that turns each request into one outer rectangle, handed to the
// backend's os_place_window_outer.
#include "os/os_input.h"

Rect window_placement_rect(const Window *window, WindowPlacement placement, i32 x, i32 y, i32 w,
                           i32 h) {
    // The frame around the client area: its offset to the outer corner and
    // the size it adds.
    i32 frame_x = window->outer_x - window->client_x;
    i32 frame_y = window->outer_y - window->client_y;
    i32 frame_width = window->outer_width - window->client_width;
    i32 frame_height = window->outer_height - window->client_height;
    switch (placement) {
    case PLACE_SET_RECT: return Rect{x, y, w, h};
    case PLACE_SET_CLIENT_RECT: return Rect{x + frame_x, y + frame_y, w + frame_width, h + frame_height};
    case PLACE_MOVE: return Rect{x, y, window->outer_width, window->outer_height};
    case PLACE_MOVE_CLIENT:
        return Rect{x + frame_x, y + frame_y, window->outer_width, window->outer_height};
    case PLACE_RESIZE:
        return Rect{window->outer_x - (window->outer_width - w) / 2,
                    window->outer_y - (window->outer_height - h) / 2, w, h};
    case PLACE_RESIZE_CLIENT:
        return Rect{window->outer_x - (window->client_width - w) / 2,
                    window->outer_y - (window->client_height - h) / 2, w + frame_width,
                    h + frame_height};
    }
    return Rect{window->outer_x, window->outer_y, window->outer_width, window->outer_height};
}

static void place(Window *window, WindowPlacement placement, i32 x, i32 y, i32 w, i32 h) {
    if (!window_is_open(window)) return;
    os_place_window_outer(window, window_placement_rect(window, placement, x, y, w, h));
}

void os_set_window_rect(Window *window, i32 x, i32 y, i32 w, i32 h) {
    place(window, PLACE_SET_RECT, x, y, w, h);
}

void os_set_window_client_rect(Window *window, i32 x, i32 y, i32 w, i32 h) {
    place(window, PLACE_SET_CLIENT_RECT, x, y, w, h);
}

void os_move_window(Window *window, i32 x, i32 y) {
    place(window, PLACE_MOVE, x, y, 0, 0);
}

void os_move_window_client(Window *window, i32 x, i32 y) {
    place(window, PLACE_MOVE_CLIENT, x, y, 0, 0);
}

void os_resize_window(Window *window, i32 w, i32 h) {
    place(window, PLACE_RESIZE, 0, 0, w, h);
}

void os_resize_window_client(Window *window, i32 w, i32 h) {
    place(window, PLACE_RESIZE_CLIENT, 0, 0, w, h);
}
