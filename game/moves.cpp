// Moves made with the mouse: the hit test, which runs may be picked up and
// where they may go, the drag itself, and taking off completed King-to-Ace runs.
#include "game/play.h"

#include "app/frame_loop.h"
#include "app/input.h"
#include "game/cards.h"
#include "game/history.h"
#include "game/rules.h"
#include "game/states.h"
#include "os/os.h"

static const u32 HOVER_OUTLINE_COLOR = 0xFF00FFFF;

void draw_run_outline(Bitmap *target, i32 slot, i32 card) {
    i32 count = slot_at(slot)->count;
    i32 height = (count - card - 1) * slot_card_step + card_height;
    draw_outline(target, Rect{slot_x(slot), board_margin_top + card * slot_card_step, card_width, height},
                 HOVER_OUTLINE_COLOR);
}

void draw_drop_preview(Bitmap *target, i32 to_slot) {
    draw_run(target, drag_slot, drag_card, slot_x(to_slot), board_margin_top + slot_at(to_slot)->count * slot_card_step);
}

static bool slot_exists(i32 slot) {
    return slot >= 0 && slot < slots.count;
}

// True when `next` lies one rank below `previous` and, when asked, shares its suit.
static bool continues_run(Card previous, Card next, bool same_suit) {
    return next.rank + 1 == previous.rank && (!same_suit || next.suit == previous.suit);
}

static bool board_is_empty() {
    for (i32 i = 0; i < slots.count; i++) {
        if (slot_at(i)->count > 0) return false;
    }
    return true;
}

static bool left_button_went(u8 flag) {
    return (input_state->records[INPUT_MOUSE_LEFT].flags & flag) != 0;
}

Hit board_hit_test(i32 mx, i32 my) {
    const Hit none = {false, 0, 0};
    i32 pitch = card_width + slot_gap;
    if (pitch == 0 || slot_card_step == 0) return none;
    i32 dx = mx - board_margin_left;
    i32 dy = my - board_margin_top;
    if (dx < 0 || dy < 0) return none;

    i32 s = dx / pitch;
    if (s < 0 || s >= slots.count) return none;
    // The gap right of a slot hits nothing; the column just right of the card still does.
    if (dx - s * pitch > card_width) return none;

    // Below the last card's top the hit stays on the last card; an empty slot is hit as card 0.
    i32 count = slot_at(s)->count;
    i32 row = dy / slot_card_step;
    i32 card = count == 0 ? 0 : (row < count ? row : count - 1);
    if (dy - card * slot_card_step > card_height) return none;
    return Hit{true, s, card};
}

bool run_is_movable(i32 slot, i32 card) {
    if (!slot_exists(slot)) return false;
    Slot *cards = slot_at(slot);
    if (card < 0 || card >= cards->count) return false;
    for (i32 j = card + 1; j < cards->count; j++) {
        if (!continues_run(*card_at(cards, j - 1), *card_at(cards, j), rules.cannot_move_mixed_suit_stacks)) {
            return false;
        }
    }
    return true;
}

bool can_drop_run(i32 from_slot, i32 card, i32 to_slot) {
    if (!slot_exists(from_slot) || !slot_exists(to_slot)) return false;
    Slot *from = slot_at(from_slot);
    if (card < 0 || card >= from->count) return false;
    Card first = *card_at(from, card);
    Slot *to = slot_at(to_slot);
    if (to->count == 0) return !rules.only_king_into_empty || first.rank == KING;
    return continues_run(*card_at(to, to->count - 1), first, rules.only_same_suit_stacks);
}

bool take_off_complete_run(i32 slot) {
    if (!slot_exists(slot)) return false;
    Slot *cards = slot_at(slot);
    bool chain_open = false;
    i32 king = 0;
    for (i32 i = 0; i < cards->count; i++) {
        Card card = *card_at(cards, i);
        if (card.rank == KING) {
            chain_open = true;
            king = i;
            continue;
        }
        if (chain_open && continues_run(*card_at(cards, i - 1), card, true)) {
            if (card.rank == ACE) {
                cards->count = king;
                return true;
            }
            continue;
        }
        chain_open = false;
        // In this mode a run counts only on King-headed one-suit runs from the slot's first card.
        if (rules.only_complete_stack_on_empty) return false;
    }
    return false;
}

void move_run(i32 from_slot, i32 card, i32 to_slot) {
    if (!slot_exists(from_slot) || !slot_exists(to_slot) || from_slot == to_slot) return;
    Slot *from = slot_at(from_slot);
    Slot *to = slot_at(to_slot);
    if (card < 0 || card >= from->count) return;

    i32 moved = from->count - card;
    // A push that fails to grow may already have touched the record; the old
    // storage is still intact, so putting the record back loses no card.
    Slot before = *to;
    if (!array_push(to, sizeof(Card), moved, card_at(from, card))) {
        *to = before;
        return;
    }
    from->count = card;
    if (take_off_complete_run(to_slot) && board_is_empty()) game_won = true;
}

// Outlines a run that can be picked up and starts dragging it on a press;
// true when it did.
static bool hover_or_pick_up(Bitmap *target, Hit hit, i32 mx, i32 my) {
    // An empty slot holds no run, so it is never movable.
    if (!hit.found || !run_is_movable(hit.slot, hit.card)) return false;
    bool pick_up = left_button_went(INPUT_PRESSED);
    if (pick_up) {
        drag_slot = hit.slot;
        drag_card = hit.card;
        drag_count = slot_at(hit.slot)->count - hit.card;
        drag_offset_x = slot_x(hit.slot) - mx;
        drag_offset_y = board_margin_top + hit.card * slot_card_step - my;
    }
    draw_run_outline(target, hit.slot, hit.card);
    return pick_up;
}

// Shows the dragged run where it would land, or under the mouse, and drops it
// on a release; true when it moved the run.
static bool follow_or_drop(Bitmap *target, Hit hit, i32 mx, i32 my) {
    i32 to_slot = hit.found ? hit.slot : -1;
    if (!can_drop_run(drag_slot, drag_card, to_slot)) {
        draw_run(target, drag_slot, drag_card, mx + drag_offset_x, my + drag_offset_y);
        return false;
    }
    draw_drop_preview(target, to_slot);
    // A run never fits its own slot, so this release is always onto another one.
    if (!left_button_went(INPUT_RELEASED)) return false;
    play_move(drag_slot, drag_card, to_slot);
    return true;
}

bool play_mouse_step() {
    const InputRecord *position = &input_state->records[INPUT_MOUSE_POSITION];
    i32 mx = (i32)position->value[0] - main_window->client_x;
    i32 my = (i32)position->value[1] - main_window->client_y;
    Hit hit = board_hit_test(mx, my);
    Bitmap *target = &main_window->back_buffer;
    if (drag_count == 0) return hover_or_pick_up(target, hit, mx, my);
    return follow_or_drop(target, hit, mx, my);
}

bool end_drag_on_release() {
    if (!left_button_went(INPUT_RELEASED)) return false;
    bool was_dragging = drag_count != 0;
    drag_slot = 0;
    drag_card = 0;
    drag_count = 0;
    return was_dragging;
}
