// The new keys of the play state, dispatched once a frame before drawing.
// Ctrl+Z, Backspace and U undo; Ctrl+Y, Ctrl+Shift+Z and Shift+U redo; F5
// deals the same cards again; F1 and Tab open the help and statistics
// panels, which any key or click closes; with confirm_new_deal, R after a
// move (and before a win) asks first, and Y or Enter deals while N or Escape
// keeps the game; F switches the card size between fitting the window and the
// atlas's own.
#include "game/commands.h"

#include "app/input.h"
#include "game/cards.h"
#include "game/deal_code.h"
#include "game/history.h"
#include "game/layout.h"
#include "game/rules.h"
#include "os/os.h"

u8 open_overlay = OVERLAY_NONE;

static const u16 NEW_DEAL_KEY = 'R';
static const u16 KEY_F5 = KEY_F1 + 4;

bool key_went_down(u16 key, bool repeats) {
    u8 flags = input_state->records[key].flags;
    return (flags & INPUT_PRESSED) || (repeats && (flags & INPUT_REPEATED));
}

bool key_held(u16 key) { return input_state->records[key].state != 0.0f; }

// A panel over the board: a key or a click only closes it. Shift and Ctrl
// alone do not, so that they can start a combination.
static bool panel_step() {
    const Array *changed = &input_state->changed_buttons;
    for (i32 i = 0; i < changed->count; i++) {
        u16 index = ((const u16 *)changed->data)[i];
        bool modifier = index == KEY_SHIFT || index == KEY_CONTROL;
        if (!modifier && (input_state->records[index].flags & INPUT_PRESSED)) open_overlay = OVERLAY_NONE;
    }
    return false;
}

static bool question_step() {
    if (key_went_down('Y', false) || key_went_down(KEY_ENTER, false)) {
        open_overlay = OVERLAY_NONE;
        deal_new_game();
    } else if (key_went_down('N', false) || key_went_down(KEY_ESCAPE, false)) {
        open_overlay = OVERLAY_NONE;
    }
    return false;
}

static void open_panel(u8 overlay) {
    open_overlay = overlay;
    drag_count = 0; // a drag under way is put back
}

bool play_commands_step() {
    if (open_overlay == OVERLAY_NEW_DEAL_QUESTION) return question_step();
    if (open_overlay != OVERLAY_NONE) return panel_step();

    bool control = key_held(KEY_CONTROL);
    bool shift = key_held(KEY_SHIFT);
    bool undo = key_went_down(KEY_BACKSPACE, true) || (key_went_down('U', true) && !shift) ||
                (control && !shift && key_went_down('Z', true));
    bool redo = (key_went_down('U', true) && shift) || (control && key_went_down('Y', true)) ||
                (control && shift && key_went_down('Z', true));
    if (undo) undo_move();
    if (redo) redo_move();
    if (key_went_down(KEY_F5, false)) restart_deal();
    if (key_went_down('F', false)) fit_cards_on = !fit_cards_on;
    if (key_went_down(KEY_F1, false)) open_panel(OVERLAY_HELP);
    if (key_went_down(KEY_TAB, false)) open_panel(OVERLAY_STATISTICS);
    // A won game has nothing left to lose.
    if (rules.confirm_new_deal && key_went_down(NEW_DEAL_KEY, false) && history.moves.count > 0 && !game_won) {
        open_panel(OVERLAY_NEW_DEAL_QUESTION);
    }
    return open_overlay == OVERLAY_NONE;
}
