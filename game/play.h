// The play state: drawing the board and the moves made with the mouse.
#pragma once

#include "base/base_types.h"

struct Hit {
    bool found;
    i32 slot;
    i32 card;
};

int state_play();

// Moves (game/moves.cpp).
Hit board_hit_test(i32 mx, i32 my); // client pixels
bool run_is_movable(i32 slot, i32 card);
bool can_drop_run(i32 from_slot, i32 card, i32 to_slot); // to_slot -1 for none
bool take_off_complete_run(i32 slot);
void move_run(i32 from_slot, i32 card, i32 to_slot); // also takes off a completed run and may win
// The hover outline around the run from `card` of `slot` to its last card.
void draw_run_outline(Bitmap *target, i32 slot, i32 card);
// The dragged run where a drop on to_slot puts it.
void draw_drop_preview(Bitmap *target, i32 to_slot);
// The frame's mouse step: hit test, starting, following and dropping a drag;
// draws the dragged run or the hover outline into main_window's back buffer.
// True when it started a drag or moved a run.
bool play_mouse_step();
// Ends any drag when the left button went up in this frame; true when a drag
// was under way.
bool end_drag_on_release();

// Layout and drawing helpers (game/board_draw.cpp).
i32 slot_x(i32 slot);
i32 compute_slot_gap(i32 client_width, i32 slot_count);
// Draws a slot's cards from `card` to its last, opaque, one slot_card_step apart from (x, y).
void draw_run(Bitmap *target, i32 slot, i32 card, i32 x, i32 y);
// Three-pixel frame of `color` inside rect, each bar clipped to target.
void draw_outline(Bitmap *target, Rect rect, u32 color);
