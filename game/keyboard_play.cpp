// Keyboard play. Left and Right move the focus to the previous or next slot
// with a run that can be picked up (its last card); Up takes in the card above
// while the run stays movable, Down gives it back. Space or Enter lifts the
// focused run; then Left and Right move it between the slots that take it,
// shown as the mouse's drop preview, Enter drops it and Escape puts it back.
#include "game/keyboard_play.h"

#include "app/frame_loop.h"
#include "game/cards.h"
#include "game/commands.h"
#include "game/history.h"
#include "game/play.h"
#include "game/states.h"
#include "os/os.h"

KeyboardPlay keyboard_play = {false, 0, 0, false, -1};

static bool slot_has_run(i32 slot) {
    return slot >= 0 && slot < slots.count && run_is_movable(slot, slot_at(slot)->count - 1);
}

// The next slot from `from` in direction `step` (wrapping, `from` itself last)
// for which `accepts` holds; -1 when none does.
template <typename Accepts>
static i32 next_slot(i32 from, i32 step, Accepts accepts) {
    for (i32 i = 1; i <= slots.count; i++) {
        i32 slot = ((from + step * i) % slots.count + slots.count) % slots.count;
        if (accepts(slot)) return slot;
    }
    return -1;
}

static void focus_slot(i32 slot) {
    keyboard_play.slot = slot;
    keyboard_play.card = slot >= 0 ? slot_at(slot)->count - 1 : 0;
}

// Keeps the focus on a run that can still be picked up after whatever changed
// the board: its own slot's last card, else the next slot with a run.
static void keep_focus_valid() {
    KeyboardPlay *k = &keyboard_play;
    if (k->holding && (drag_count == 0 || !run_is_movable(drag_slot, drag_card))) {
        // A new deal, an undo or a panel ended the lift.
        k->holding = false;
        drag_count = 0;
    }
    if (slots.count == 0) {
        k->slot = -1;
        return;
    }
    if (k->slot >= 0 && k->slot < slots.count && run_is_movable(k->slot, k->card)) return;
    if (slot_has_run(k->slot)) focus_slot(k->slot);
    else focus_slot(next_slot(k->slot < 0 ? -1 : k->slot, 1, slot_has_run));
}

static bool takes_held_run(i32 slot) { return can_drop_run(drag_slot, drag_card, slot); }

static void lift() {
    KeyboardPlay *k = &keyboard_play;
    if (k->slot < 0 || drag_count > 0) return; // a mouse drag is under way
    drag_slot = k->slot;
    drag_card = k->card;
    drag_count = slot_at(k->slot)->count - k->card;
    drag_offset_x = 0;
    drag_offset_y = 0;
    k->holding = true;
    k->target = next_slot(k->slot, 1, takes_held_run);
}

static void put_down() {
    keyboard_play.holding = false;
    drag_slot = 0;
    drag_card = 0;
    drag_count = 0;
}

static void drop() {
    KeyboardPlay *k = &keyboard_play;
    i32 from = drag_slot, card = drag_card, to = k->target;
    put_down();
    if (to < 0) return;
    i32 landing = slot_at(to)->count;
    if (!play_move(from, card, to)) return;
    // The focus follows the run to its new slot; where it was taken off, the
    // next frame finds another.
    k->slot = to;
    k->card = landing;
}

bool keyboard_play_step() {
    KeyboardPlay *k = &keyboard_play;
    bool left = key_went_down(KEY_LEFT, true), right = key_went_down(KEY_RIGHT, true);
    bool up = key_went_down(KEY_UP, true), down = key_went_down(KEY_DOWN, true);
    bool space = key_went_down(KEY_SPACE, false), enter = key_went_down(KEY_ENTER, false);
    bool escape = key_went_down(KEY_ESCAPE, false);
    keep_focus_valid();
    bool changed = false;
    if (!k->shown) {
        // The first key of keyboard play only shows where the focus is.
        k->shown = left || right || up || down || space || enter;
        if (k->shown) focus_slot(next_slot(-1, 1, slot_has_run));
    } else if (k->holding) {
        if (escape) {
            put_down();
            changed = true;
        } else if (enter || space) {
            drop();
            changed = true;
        } else if ((left || right) && k->target >= 0) {
            k->target = next_slot(k->target, right ? 1 : -1, takes_held_run);
        }
    } else if (k->slot >= 0) {
        if (left || right) focus_slot(next_slot(k->slot, right ? 1 : -1, slot_has_run));
        if (up && run_is_movable(k->slot, k->card - 1)) k->card--;
        if (down && k->card + 1 < slot_at(k->slot)->count) k->card++;
        if (space || enter) {
            lift();
            changed = k->holding;
        }
    }
    if (!k->shown || changed) return changed;

    Bitmap *target = &main_window->back_buffer;
    if (k->holding) {
        // With no slot to take it, the run shows lifted in its own place.
        if (k->target >= 0) draw_drop_preview(target, k->target);
        else draw_run(target, drag_slot, drag_card, slot_x(drag_slot), board_margin_top + drag_card * slot_card_step);
    } else if (k->slot >= 0 && run_is_movable(k->slot, k->card)) {
        draw_run_outline(target, k->slot, k->card);
    }
    return changed;
}

bool keyboard_holds_run() { return keyboard_play.holding; }
