// The input table as the event callback and the frame reset leave it.
#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "app/input.h"

namespace {

// Feeds hand-made events to app_event_callback and checks what they leave in the shared
// input_state. A button, key, wheel or move event updates its record, and input_begin_frame then
// starts a new frame by clearing flags and change lists while values stay. The table is created
// once and outlives each test, so SetUp resets it, and a test steps to its next frame by calling
// input_begin_frame itself. The last test follows the same callback into main_window and
// frame_function, which resize and close events act on.
struct InputTest : ::testing::Test {
    void SetUp() override {
        os_init_process();
        if (!input_state) input_create();
        // Empties the change lists left by the previous test. Held states and last values survive
        // this call, so the loop below clears the records as well.
        input_begin_frame();
        for (InputRecord &record : input_state->records) {
            // The source pointer is carried over the reset because input_create does not run again
            // for an existing table, and a later test checks these links.
            f32 *source = record.position_source;
            record = InputRecord{};
            record.position_source = source;
        }
        main_window = nullptr;
        needs_redraw = false;
    }
    // A click count of 0 is a release, 1 a press and 2 the second press of a double click.
    static void send_button(u16 button, u8 clicks, i32 x = 0, i32 y = 0) {
        Event event = {};
        event.kind = EVENT_MOUSE_BUTTON;
        event.mouse_button = {button, x, y, clicks};
        app_event_callback(&event);
    }
    static void send_key(EventKind kind, u16 key, u8 down) {
        Event event = {};
        event.kind = kind;
        event.key = {key, down};
        app_event_callback(&event);
    }
    static InputRecord &record(u16 index) { return input_state->records[index]; }
};

TEST_F(InputTest, HeldKeyIsPressedThenRepeatedThenReleased) {
    send_key(EVENT_KEY, 82, 1);
    EXPECT_EQ(record(82).flags, INPUT_PRESSED);
    EXPECT_EQ(record(82).state, 1.0f);

    input_begin_frame();
    // The frame reset drops the flags only; state stays 1 for as long as the key is held.
    EXPECT_EQ(record(82).flags, 0);
    send_key(EVENT_KEY_REPEAT, 82, 1);
    EXPECT_EQ(record(82).flags, INPUT_REPEATED);
    EXPECT_EQ(record(82).state, 1.0f);

    input_begin_frame();
    send_key(EVENT_KEY, 82, 0);
    EXPECT_EQ(record(82).flags, INPUT_RELEASED);
    EXPECT_EQ(record(82).state, 0.0f);
    // Counts this frame's release alone, as the press fell before a frame reset.
    EXPECT_EQ(record(82).transitions, 1);
}

TEST_F(InputTest, PressAndReleaseInOneFrameKeepBothFlags) {
    send_button(INPUT_MOUSE_LEFT, 1, 10, 20);
    send_button(INPUT_MOUSE_LEFT, 0, 30, 40);
    InputRecord &left = record(INPUT_MOUSE_LEFT);
    // Flags accumulate within a frame while state holds the latest position of the button, so a
    // quick click is not lost even though state is already 0. The press and release points are
    // kept apart in value and release_value.
    EXPECT_EQ(left.flags, INPUT_PRESSED | INPUT_RELEASED);
    EXPECT_EQ(left.state, 0.0f);
    EXPECT_EQ(left.transitions, 2);
    EXPECT_EQ(left.value[0], 10.0f);
    EXPECT_EQ(left.value[1], 20.0f);
    EXPECT_EQ(left.release_value[0], 30.0f);
    EXPECT_EQ(left.release_value[1], 40.0f);
    EXPECT_EQ(input_state->changed_buttons.count, 2); // once per event
}

TEST_F(InputTest, DoubleClickCountsAsAnotherPress) {
    send_button(INPUT_MOUSE_LEFT, 1);
    send_button(INPUT_MOUSE_LEFT, 0);
    input_begin_frame();
    send_button(INPUT_MOUSE_LEFT, 2);
    EXPECT_EQ(record(INPUT_MOUSE_LEFT).flags, INPUT_PRESSED);
}

TEST_F(InputTest, WheelValueStaysButIsNoLongerNew) {
    Event event = {};
    event.kind = EVENT_MOUSE_WHEEL;
    event.mouse_wheel = {100, 100, -1};
    app_event_callback(&event);
    InputRecord &wheel = record(INPUT_MOUSE_WHEEL);
    EXPECT_EQ(wheel.flags, INPUT_PRESSED);
    EXPECT_EQ(wheel.value[0], 0.0f);
    EXPECT_EQ(wheel.value[1], -1.0f);

    input_begin_frame();
    EXPECT_EQ(wheel.flags, 0);
    // A reader has to check the flags, since the old wheel step is still in value and would
    // otherwise be applied again every frame.
    EXPECT_EQ(wheel.value[1], -1.0f);
    EXPECT_EQ(wheel.release_value[1], -1.0f);
}

TEST_F(InputTest, MouseMoveKeepsPreviousValueAndFeedsButtonSources) {
    Event event = {};
    event.kind = EVENT_MOUSE_MOVE;
    event.mouse_move = {5, 6};
    app_event_callback(&event);
    event.mouse_move = {7, 8};
    app_event_callback(&event);
    InputRecord &position = record(INPUT_MOUSE_POSITION);
    EXPECT_EQ(position.previous_value[0], 5.0f);
    EXPECT_EQ(position.value[0], 7.0f);
    EXPECT_EQ(position.transitions, 2);
    // Pointers are compared, not numbers: the button refers to the live position record and so
    // follows later moves without being updated.
    EXPECT_EQ(record(INPUT_MOUSE_LEFT).position_source, position.value);
    EXPECT_EQ(record(INPUT_MOUSE_WHEEL).position_source, position.value);
    EXPECT_EQ(record(265).position_source, record(269).value);
    EXPECT_EQ(record(82).position_source, nullptr);
}

TEST_F(InputTest, EveryEventAsksForARedrawButOnlyInputChangesRecords) {
    for (EventKind kind : {EVENT_TEXT, EVENT_FOCUS, EVENT_FILES_DROPPED}) {
        // Reset for each kind, so that every event has to set it anew.
        needs_redraw = false;
        Event event = {};
        event.kind = kind;
        app_event_callback(&event);
        EXPECT_TRUE(needs_redraw);
    }
    EXPECT_EQ(input_state->changed_buttons.count, 0);
    EXPECT_EQ(input_state->changed_axes.count, 0);
}

TEST_F(InputTest, ChangeListsGrowPastTheirFirstCapacity) {
    // Even i sends a release and odd i a press. The first event releases a button that was not
    // down and still counts, which makes 100 transitions.
    for (i32 i = 0; i < 100; i++) send_button(INPUT_MOUSE_RIGHT, (u8)(i & 1));
    EXPECT_EQ(input_state->changed_buttons.count, 100);
    EXPECT_EQ(record(INPUT_MOUSE_RIGHT).transitions, 100);
    input_begin_frame();
    EXPECT_EQ(input_state->changed_buttons.count, 0);
    EXPECT_EQ(record(INPUT_MOUSE_RIGHT).flags, 0);
}

TEST_F(InputTest, ResizeFollowsWithTheBackBufferAndCloseEmptiesTheSlot) {
    Window window = {};
    window.client_width = 10;
    window.client_height = 10;
    os_create_back_buffer(&window);
    // The callback resizes through this pointer, so the window and its back buffer must be ready
    // before the event is sent.
    main_window = &window;

    Event event = {};
    event.kind = EVENT_WINDOW_RESIZED;
    event.window_resized = {300, 200};
    app_event_callback(&event);
    EXPECT_EQ(window.back_buffer.width, 300);
    EXPECT_EQ(window.back_buffer.height, 200);
    // At least 4 bytes per pixel, 240000 here; the buffer may be larger than needed.
    EXPECT_GE(window.back_buffer.capacity, 300 * 200 * 4);

    // The close event empties this global slot, so it is saved here and restored before other
    // tests can use it.
    FrameFunction saved = frame_function;
    event.kind = EVENT_WINDOW_CLOSED;
    app_event_callback(&event);
    EXPECT_EQ(frame_function, nullptr);
    frame_function = saved;
    // The window is a local variable, so the global must stop pointing at it before the test
    // returns.
    main_window = nullptr;
    os_free_back_buffer(&window);
}

} // namespace
