// The input table and the application's event callback: keys, buttons and
// mouse axes per frame, the redraw flag, back-buffer following, window state
// saving and closing.
#include "app/input.h"

#include "app/frame_loop.h"
#include "app/window_state.h"

// Turns events into per-frame input records and reacts to window changes. The callback updates a
// record and notes its index in a changed list; at the next frame start input_begin_frame walks
// those lists, so only touched records are reset. Held state and last values outlive the frame,
// while flags and transition counts do not. Whichever of run_frame and the callback comes first
// creates the table.
InputState *input_state;
bool needs_redraw;

static void input_list_init(Array *list, i32 capacity) { array_init(list, (i32)sizeof(u16), capacity); }

void input_create() {
    input_state = (InputState *)os_alloc_zeroed(sizeof(InputState));
    InputRecord *records = input_state->records;
    for (i32 i = INPUT_MOUSE_LEFT; i < INPUT_MOUSE_POSITION; i++) {
        // Records 260 to 263 point at the value pair of record 264, and 265 to 268 at that of 269.
        // The pointers lead into the table itself, so its block must not be moved.
        records[i].position_source = records[INPUT_MOUSE_POSITION].value;
        records[i + 5].position_source = records[INPUT_MOUSE_POSITION + 5].value;
    }
    input_list_init(&input_state->changed_buttons, 32);
    input_list_init(&input_state->changed_axes, 64);
}

// A list whose storage could not be had stays empty; its records then keep
// their flags, which is the lesser harm than writing through a null block.
static void input_list_add(Array *list, u16 index) {
    if (list->capacity > 0) array_push(list, (i32)sizeof(u16), 1, &index);
}

// Leaves state alone, so a button still held stays down in the next frame.
static void input_clear_flags(InputRecord *record) {
    record->flags &= (u8) ~(INPUT_PRESSED | INPUT_REPEATED | INPUT_RELEASED);
    record->transitions = 0;
}

void input_begin_frame() {
    Array *buttons = &input_state->changed_buttons;
    Array *axes = &input_state->changed_axes;
    // An index is listed once per event, so it may appear several times; clearing it again changes
    // nothing.
    for (i32 i = 0; i < buttons->count; i++) {
        input_clear_flags(&input_state->records[((u16 *)buttons->data)[i]]);
    }
    for (i32 i = 0; i < axes->count; i++) {
        InputRecord *record = &input_state->records[((u16 *)axes->data)[i]];
        // Gives an axis its value at frame start. If x starts at 10 and events bring 15 and then
        // 20, release_value is 10, previous_value 15 and value 20.
        record->release_value[0] = record->value[0];
        record->release_value[1] = record->value[1];
        input_clear_flags(record);
    }
    buttons->count = 0;
    axes->count = 0;
}

static void input_update_axis(u16 index, f32 x, f32 y, u64 now) {
    InputRecord *record = &input_state->records[index];
    record->previous_value[0] = record->value[0];
    record->previous_value[1] = record->value[1];
    record->value[0] = x;
    record->value[1] = y;
    record->flags |= INPUT_PRESSED;
    record->transitions++;
    record->press_time = now;
    input_list_add(&input_state->changed_axes, index);
}

static void input_update_button(u16 index, bool down, f32 x, f32 y, u64 now) {
    if (index >= INPUT_RECORD_COUNT) return;
    InputRecord *record = &input_state->records[index];
    if (down) {
        // The held state, not the event kind, decides between a press and a repeat. Flags add up
        // within a frame: down, up, down leaves both PRESSED and RELEASED set, with 3 transitions.
        record->flags |= record->state != 0.0f ? INPUT_REPEATED : INPUT_PRESSED;
        record->state = 1.0f;
        record->value[0] = x;
        record->value[1] = y;
        // Repeats pass here too, so this is the time of the latest down event, not of the first.
        record->press_time = now;
    } else {
        record->flags |= INPUT_RELEASED;
        record->state = 0.0f;
        record->release_value[0] = x;
        record->release_value[1] = y;
        record->release_time = now;
    }
    record->transitions++;
    input_list_add(&input_state->changed_buttons, index);
}

int app_event_callback(Event *event) {
    if (!input_state) input_create();
    u64 now = os_get_time_microseconds();

    switch (event->kind) {
    case EVENT_MOUSE_MOVE:
        input_update_axis(INPUT_MOUSE_POSITION, (f32)event->mouse_move.x, (f32)event->mouse_move.y, now);
        break;
    case EVENT_MOUSE_WHEEL:
        input_update_axis(INPUT_MOUSE_WHEEL, 0.0f, (f32)event->mouse_wheel.delta, now);
        break;
    case EVENT_MOUSE_BUTTON:
        input_update_button(event->mouse_button.button, event->mouse_button.clicks != 0,
                            (f32)event->mouse_button.x, (f32)event->mouse_button.y, now);
        break;
    case EVENT_KEY:
    case EVENT_KEY_REPEAT:
        // Virtual-key codes are below 256; anything larger names no key record.
        if (event->key.key < 256) input_update_button(event->key.key, event->key.down != 0, 0.0f, 0.0f, now);
        break;
    default:
        break;
    }

    // Set for every event kind, including those the switch above ignores.
    needs_redraw = true;

    switch (event->kind) {
    case EVENT_WINDOW_RESIZED:
        // The window may not be stored yet when an event arrives; save_window_state makes the same
        // test itself.
        if (main_window) {
            os_size_back_buffer(main_window, event->window_resized.width, event->window_resized.height);
        }
        save_window_state();
        break;
    case EVENT_WINDOW_MOVED:
        save_window_state();
        break;
    case EVENT_WINDOW_CLOSED:
        // Nothing is torn down here: run_frame finds the empty slot after pumping and ends the
        // loop.
        frame_function = nullptr;
        break;
    default:
        break;
    }
    return 0;
}
