// Undo and redo: the move records of the deal, made and reversed with the
// same move code the mouse uses, never copies of the board.
#include "game/history.h"

#include "game/cards.h"
#include "game/play.h"
#include "game/saved_game.h"
#include "game/statistics.h"

History history;

static HistoryMove *history_move_at(i32 index) { return (HistoryMove *)history.moves.data + index; }

// The moves that could be redone are dropped, with the runs they took off.
static void history_drop_redo() {
    if (history.done >= history.moves.count) return;
    history.taken_off.count = history_move_at(history.done)->taken_off_first;
    history.moves.count = history.done;
}

void history_clear() {
    history.moves.count = 0;
    history.taken_off.count = 0;
    history.done = 0;
}

// Moves a run and fills in what the move did; false when the board did not change.
static bool make_recorded_move(HistoryMove *move) {
    if (move->from_slot == move->to_slot || !run_is_movable(move->from_slot, move->card) ||
        !can_drop_run(move->from_slot, move->card, move->to_slot))
        return false;
    Slot *from = slot_at(move->from_slot);
    Slot *to = slot_at(move->to_slot);
    i32 moved = from->count - move->card;
    i32 full = to->count + moved;
    move_run(move->from_slot, move->card, move->to_slot);
    if (from->count != move->card) return false; // the receiving slot could not grow
    move->moved = moved;
    move->taken_off_at = to->count;
    move->taken_off_count = full - to->count;
    return true;
}

// A move made and recorded, without telling the statistics or the saved game.
static bool record_move(i32 from_slot, i32 card, i32 to_slot) {
    if (!history.moves.data) array_init(&history.moves, sizeof(HistoryMove), 256);
    if (!history.taken_off.data) array_init(&history.taken_off, sizeof(Card), 256);
    HistoryMove move = {from_slot, card, to_slot, 0, 0, 0, 0};
    if (!make_recorded_move(&move)) return false;
    history_drop_redo();
    move.taken_off_first = history.taken_off.count;
    // The taken-off cards still lie in the slot's storage just past its end.
    Slot *to = slot_at(to_slot);
    bool kept = move.taken_off_count == 0 ||
                array_push(&history.taken_off, sizeof(Card), move.taken_off_count, card_at(to, move.taken_off_at));
    if (kept && array_push(&history.moves, sizeof(HistoryMove), 1, &move)) {
        history.done = history.moves.count;
    } else {
        // A move without room for its record cannot be taken back, nor can
        // the moves before it: the history starts again from this board.
        history_clear();
    }
    return true;
}

bool play_move(i32 from_slot, i32 card, i32 to_slot) {
    if (!record_move(from_slot, card, to_slot)) return false;
    statistics_move_made(history.done);
    saved_game_changed();
    return true;
}

// Undoes the last move made; false when there is none or it does not fit the board.
static bool take_back_move() {
    if (history.done == 0) return false;
    const HistoryMove *move = history_move_at(history.done - 1);
    // A board changed behind the history's back (only tests do that) is not
    // one the record fits: the history is dropped rather than the cards mixed.
    bool fits = move->from_slot >= 0 && move->from_slot < slots.count && move->to_slot >= 0 &&
                move->to_slot < slots.count && slot_at(move->from_slot)->count == move->card &&
                slot_at(move->to_slot)->count == move->taken_off_at &&
                move->taken_off_at + move->taken_off_count >= move->moved;
    if (!fits) {
        history_clear();
        return false;
    }
    Slot *from = slot_at(move->from_slot);
    Slot *to = slot_at(move->to_slot);
    // Both pushes fit: the cards were in these slots before, so their storage holds them.
    to->count = move->taken_off_at;
    if (move->taken_off_count > 0) {
        array_push(to, sizeof(Card), move->taken_off_count, (Card *)history.taken_off.data + move->taken_off_first);
    }
    array_push(from, sizeof(Card), move->moved, card_at(to, to->count - move->moved));
    to->count -= move->moved;
    history.done--;
    game_won = false;
    drag_count = 0;
    return true;
}

bool undo_move() {
    if (!take_back_move()) return false;
    saved_game_changed();
    return true;
}

bool redo_move() {
    if (history.done >= history.moves.count) return false;
    HistoryMove move = *history_move_at(history.done);
    if (!make_recorded_move(&move)) return false;
    history.done++;
    drag_count = 0;
    statistics_move_made(history.done);
    saved_game_changed();
    return true;
}

bool history_replay(const i32 *moves, i32 count, i32 done) {
    for (i32 i = 0; i < count; i++) {
        if (!record_move(moves[3 * i], moves[3 * i + 1], moves[3 * i + 2])) return false;
    }
    for (i32 i = done; i < count; i++) take_back_move();
    return true;
}
