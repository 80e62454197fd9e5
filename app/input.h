// The input table the frame functions read, and the event callback that fills it.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"
#include "os/os.h"

enum : u8 {
    INPUT_PRESSED = 1,  // went down since the frame started (axes: changed)
    INPUT_REPEATED = 2, // a press arrived while already held
    INPUT_RELEASED = 4, // went up since the frame started
};

enum : u16 {
    INPUT_MOUSE_LEFT = 260,
    INPUT_MOUSE_MIDDLE = 261,
    INPUT_MOUSE_RIGHT = 262,
    INPUT_MOUSE_WHEEL = 263,
    INPUT_MOUSE_POSITION = 264,
    INPUT_RECORD_COUNT = 500,
};

struct InputRecord {
    f32 state;
    u8 flags;
    f32 value[2];
    f32 release_value[2];
    f32 previous_value[2];
    u64 press_time;
    u64 release_time;
    f32 *position_source;
    u8 transitions;
};

struct InputState {
    InputRecord records[INPUT_RECORD_COUNT];
    Array changed_buttons; // u16 record indices
    Array changed_axes;    // u16 record indices
};

extern InputState *input_state;
extern bool needs_redraw;

void input_create();
void input_begin_frame();
int app_event_callback(Event *event);
