// The moves of the deal being played, as a list of small move records that
// undo and redo walk: every move of the board goes through play_move.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"

// One move: the run of `moved` cards from card `card` of `from_slot` onto
// `to_slot`; when it completed a King-to-Ace run, `taken_off_count` cards left
// the receiving slot at index `taken_off_at`, kept in history_taken_off from
// `taken_off_first` on.
struct HistoryMove {
    i32 from_slot;
    i32 card;
    i32 to_slot;
    i32 moved;
    i32 taken_off_at;
    i32 taken_off_count;
    i32 taken_off_first;
};

struct History {
    Array moves;     // of HistoryMove; those from `done` on can be redone
    Array taken_off; // of Card: the cards of the completed runs, in move order
    i32 done;        // moves made and not undone
};

extern History history;

// Makes the move when the run may be picked up and dropped there, and records
// it (dropping the moves that could be redone); false when it is refused or
// the receiving slot cannot grow.
bool play_move(i32 from_slot, i32 card, i32 to_slot);
// Takes back the last move made, putting back a run it took off; false when
// there is none.
bool undo_move();
// Makes the last undone move again; false when there is none.
bool redo_move();
// Forgets every move; called for every deal.
void history_clear();
// Makes `count` moves of (from, card, to) triples on the board and undoes
// those from `done` on, so that they can be redone; false, partway, at the
// first move the board refuses. Statistics and the saved game are not told.
bool history_replay(const i32 *moves, i32 count, i32 done);
