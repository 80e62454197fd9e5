// A fixture for the Win32 window backend tests: real windows of this thread,
// every event the layer delivers recorded, and every window closed again.
#pragma once

#include <gtest/gtest.h>

#include "base/base_memory.h"
#include "os/win32/win32_private.h"

#include <vector>

inline std::vector<Event> recorded_events;

inline int record_event(Event *event) {
    recorded_events.push_back(*event);
    return 0;
}

inline std::vector<Event> recorded_events_of(EventKind kind) {
    std::vector<Event> found;
    for (const Event &event : recorded_events) {
        if (event.kind == kind) found.push_back(event);
    }
    return found;
}

// Handles everything already queued; returns how many pumps it took.
inline int drain_messages() {
    int pumps = 0;
    while (os_pump_messages()) pumps++;
    return pumps;
}

// Pumps, pausing a millisecond on an empty queue, until done() or about five
// seconds have gone by; returns done().
template <typename Done> bool pump_until(Done done) {
    for (int waited = 0; waited < 5000 && !done();) {
        if (!os_pump_messages()) {
            Sleep(1);
            waited++;
        }
    }
    return done();
}

struct Win32WindowFixture : testing::Test {
    void SetUp() override {
        recorded_events.clear();
        os_set_event_callback(record_event);
    }

    void TearDown() override {
        // Each close takes the window out of the list; a bound keeps a broken
        // close from looping.
        for (int left = 64; window_list.count > 0 && left > 0; left--) {
            SendMessageW(win32_window_handle(window_list.windows[0]), WM_CLOSE, 0, 0);
        }
        drain_messages();
        os_set_event_callback(nullptr);
        os_free(window_list.windows);
        window_list = WindowList{};
    }

    Window *open(i32 width, i32 height, u32 flags = 0, Str title = STR_LIT("Test")) {
        Window *window = os_open_window(width, height, title, flags);
        EXPECT_NE(nullptr, window);
        return window;
    }

    // An open window with its start-up messages handled and forgotten.
    Window *open_quiet(i32 width, i32 height, u32 flags = 0) {
        Window *window = open(width, height, flags);
        drain_messages();
        recorded_events.clear();
        return window;
    }
};
