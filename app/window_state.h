// The remembered client rectangle, kept in "remember.state" beside the program.
#pragma once

#include "base/base_types.h"
#include "os/os.h"

struct WindowState {
    i32 x, y, width, height;
};
extern WindowState window_state;

void load_window_state();
void save_window_state(); // from main_window
// The same, on a file of the caller's choosing.
void load_window_state_from(Str path);
void save_window_state_to(Str path, const Window *window);
