// The remembered client rectangle, kept in "remember.state" among the game's
// own files: beside the program, or in the user's place when that is read-only.
#pragma once

#include "base/base_types.h"
#include "os/os.h"

// The size start-up asks for without a usable remembered one.
enum : i32 {
    WINDOW_STATE_DEFAULT_WIDTH = 840,
    WINDOW_STATE_DEFAULT_HEIGHT = 600,
};

struct WindowState {
    i32 x, y, width, height;
};
extern WindowState window_state;

void load_window_state();
void save_window_state(); // from main_window
// The same, on a file of the caller's choosing.
void load_window_state_from(Str path);
void save_window_state_to(Str path, const Window *window);
