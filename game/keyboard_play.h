// Playing from the keyboard: a focus on the runs that can be picked up, moved
// with the arrow keys, and a run lifted with Space or Enter, carried between
// the slots that take it and dropped with Enter or put back with Escape.
#pragma once

#include "base/base_types.h"

struct KeyboardPlay {
    bool shown;   // the focus is drawn once a key of keyboard play was pressed
    i32 slot;     // the focused run: from `card` of `slot` to its last card
    i32 card;
    bool holding; // a run lifted from the keyboard, the drag's run
    i32 target;   // the slot it would go to; -1 when no slot takes it
};

extern KeyboardPlay keyboard_play;

// The frame's keyboard step, after the board is drawn: moves the focus or the
// held run, lifts, drops or puts back, and draws the focus outline or the held
// run where it would go. True when the board changed and needs a redraw.
bool keyboard_play_step();
// Whether a run lifted from the keyboard is under way; the mouse then leaves the drag alone.
bool keyboard_holds_run();
