// The play state's frame: the board's layout, and drawing the background, the
// win picture, the slots with their cards, dragged runs and outlines.
#include "game/play.h"

#include <string.h>

#include "app/frame_loop.h"
#include "app/input.h"
#include "game/assets.h"
#include "game/card_faces.h"
#include "game/cards.h"
#include "game/commands.h"
#include "game/panels.h"
#include "game/keyboard_play.h"
#include "game/layout.h"
#include "game/solver_play.h"
#include "game/states.h"
#include "gfx/blit.h"
#include "os/os.h"

static const u32 BOARD_BACKGROUND_COLOR = 0xFF7F7F7F;
static const u16 NEW_DEAL_KEY = 'R';
static const i32 OUTLINE_THICKNESS = 3;
// Faint copies of the dragged cards stay in the slot they were lifted from.
static const f32 GHOST_CARD_OPACITY = 0.4f;

// The part of a copy left after clipping: w x h pixels from (sx, sy) in the
// source to (dx, dy) in the target.
struct ClippedCopy {
    i32 sx, sy, dx, dy, w, h;
};

// Clips the source rectangle to the source, then the position to the target,
// moving the source corner with a cut at the target's left or top. False when
// nothing is left.
static bool clip_copy(const Bitmap *target, const Bitmap *source, Rect rect, i32 x, i32 y, ClippedCopy *out) {
    if (rect.x < 0) { rect.w += rect.x; rect.x = 0; }
    if (rect.y < 0) { rect.h += rect.y; rect.y = 0; }
    if (rect.x + rect.w > source->width) rect.w = source->width - rect.x;
    if (rect.y + rect.h > source->height) rect.h = source->height - rect.y;
    if (x < 0) { rect.x -= x; rect.w += x; x = 0; }
    if (y < 0) { rect.y -= y; rect.h += y; y = 0; }
    if (x + rect.w > target->width) rect.w = target->width - x;
    if (y + rect.h > target->height) rect.h = target->height - y;
    *out = ClippedCopy{rect.x, rect.y, x, y, rect.w, rect.h};
    return rect.w > 0 && rect.h > 0;
}

// Overwrites a rectangle of target with one colour; the part outside target is dropped.
static void fill_rect(Bitmap *target, i32 x, i32 y, i32 w, i32 h, u32 color) {
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (w > target->width - x) w = target->width - x;
    if (h > target->height - y) h = target->height - y;
    for (i32 row = 0; row < h; row++) {
        u32 *pixel = target->pixels + (i64)(y + row) * target->width + x;
        for (i32 column = 0; column < w; column++) pixel[column] = color;
    }
}

// Copies the whole of source to (x, y) byte for byte, alpha included.
static void copy_pixels(Bitmap *target, const Bitmap *source, i32 x, i32 y) {
    ClippedCopy copy;
    if (!clip_copy(target, source, Rect{0, 0, source->width, source->height}, x, y, &copy)) return;
    for (i32 row = 0; row < copy.h; row++) {
        memcpy(target->pixels + (i64)(copy.dy + row) * target->width + copy.dx,
               source->pixels + (i64)(copy.sy + row) * source->width + copy.sx, (size_t)copy.w * 4);
    }
}

// The card's cell in the atlas: ranks left to right, suits top to bottom.
static Rect atlas_cell(Card card) {
    return Rect{(card.rank - 1) * card_width, (card.suit - 1) * card_height, card_width, card_height};
}

static void draw_card(Bitmap *target, Card card, i32 x, i32 y) {
    if (card_is_valid(card)) blit(target, card_atlas, atlas_cell(card), x, y);
}

static void draw_ghost_card(Bitmap *target, Card card, i32 x, i32 y) {
    ClippedCopy copy;
    if (!card_is_valid(card) || !clip_copy(target, card_atlas, atlas_cell(card), x, y, &copy)) return;
    blit_alpha(target, card_atlas, Rect{copy.sx, copy.sy, copy.w, copy.h}, copy.dx, copy.dy, GHOST_CARD_OPACITY);
}

i32 slot_x(i32 slot) {
    return board_margin_left + slot * (card_width + slot_gap);
}

// Spreads the slots over the client width; negative in a narrow window, where the slots overlap.
i32 compute_slot_gap(i32 client_width, i32 slot_count) {
    if (slot_count < 2) return 0;
    return (client_width - card_width * slot_count - 2 * board_margin_left) / (slot_count - 1);
}

void draw_run(Bitmap *target, i32 slot, i32 card, i32 x, i32 y) {
    if (slot < 0 || slot >= slots.count || card < 0) return;
    Slot *cards = slot_at(slot);
    for (i32 j = card; j < cards->count; j++) {
        draw_card(target, *card_at(cards, j), x, y + (j - card) * slot_card_step);
    }
}

void draw_outline(Bitmap *target, Rect rect, u32 color) {
    i32 side = rect.h - 2 * OUTLINE_THICKNESS;
    fill_rect(target, rect.x, rect.y, rect.w, OUTLINE_THICKNESS, color);
    fill_rect(target, rect.x, rect.y + rect.h - OUTLINE_THICKNESS, rect.w, OUTLINE_THICKNESS, color);
    fill_rect(target, rect.x, rect.y + OUTLINE_THICKNESS, OUTLINE_THICKNESS, side, color);
    fill_rect(target, rect.x + rect.w - OUTLINE_THICKNESS, rect.y + OUTLINE_THICKNESS, OUTLINE_THICKNESS, side, color);
}

// Tiles the background picture over the client area, or fills the buffer grey without one.
static void draw_background(Bitmap *target) {
    const Bitmap *tile = background_picture;
    if (!tile || tile->width <= 0 || tile->height <= 0) {
        fill_rect(target, 0, 0, target->width, target->height, BOARD_BACKGROUND_COLOR);
        return;
    }
    // Only what fits both the client area and the buffer can show; a client
    // far larger than its buffer must not cost a copy per tile it cannot draw.
    i32 width = main_window->client_width < target->width ? main_window->client_width : target->width;
    i32 height = main_window->client_height < target->height ? main_window->client_height : target->height;
    for (i32 y = 0; y < height; y += tile->height) {
        for (i32 x = 0; x < width; x += tile->width) copy_pixels(target, tile, x, y);
    }
}

// Centred across, and 45 % of the way down the area below the slots' first-card row.
static void draw_win_picture(Bitmap *target) {
    i32 top = board_margin_top + card_height;
    i32 x = (i32)(main_window->client_width * 0.5 - win_picture.width * 0.5);
    i32 y = (i32)((main_window->client_height - top) * 0.45 + top - win_picture.height * 0.5);
    blit(target, &win_picture, Rect{0, 0, win_picture.width, win_picture.height}, x, y);
}

// Every slot's marker and cards; the run being dragged stays behind as ghosts.
static void draw_slots(Bitmap *target) {
    for (i32 i = 0; i < slots.count; i++) {
        i32 x = slot_x(i);
        blit(target, slot_picture, Rect{0, 0, card_width, card_height}, x, board_margin_top);
        Slot *slot = slot_at(i);
        for (i32 j = 0; j < slot->count; j++) {
            Card card = *card_at(slot, j);
            i32 y = board_margin_top + j * slot_card_step;
            if (drag_count > 0 && i == drag_slot && j >= drag_card) draw_ghost_card(target, card, x, y);
            else draw_card(target, card, x, y);
        }
    }
}

int state_play() {
    if (solver_play_step()) needs_redraw = true;
    // Faces made for a new card size are shown as soon as they are ready.
    if (!needs_redraw && !card_faces_arrived()) return 0;
    bool board_takes_input = solver_play_leaves_input() && play_commands_step();
    if (board_takes_input && (input_state->records[NEW_DEAL_KEY].flags & INPUT_PRESSED)) deal_new_game();

    Bitmap *target = &main_window->back_buffer;
    layout_frame();
    draw_background(target);
    if (game_won) draw_win_picture(target);
    draw_slots(target);
    draw_solver_play(target);
    bool changed = false;
    if (board_takes_input) {
        changed = keyboard_play_step();
        if (!keyboard_holds_run()) {
            if (play_mouse_step()) changed = true;
            if (end_drag_on_release()) changed = true;
        }
    }
    draw_open_panel(target);

    // The board was drawn before the mouse step changed it: a pick-up, a drop
    // or the end of a drag is drawn once more in the next frame, so that the
    // picture left on the screen shows the board as it now is even when no
    // further event comes.
    needs_redraw = changed;
    os_present(main_window);
    return 0;
}
