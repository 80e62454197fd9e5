// The solver: decides whether a board can still be won under the rules, and
// gives a winning line of moves when it can. Every card lies face up, so each
// board has a definite answer; a budget of time, memory and positions bounds
// the search, and what runs out of budget is left undecided.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"
#include "game/cards.h"
#include "game/rules.h"

enum : u8 {
    SOLVE_UNDECIDED = 0,    // the budget ran out, the search was cancelled, or the board holds odd cards
    SOLVE_WINNABLE = 1,     // the answer's line wins from the board as given
    SOLVE_NOT_WINNABLE = 2, // every position reachable from the board was searched
};

// One move as the mouse makes it: the run of from_slot starting at card goes to to_slot.
struct SolverMove {
    i16 from_slot;
    i16 to_slot;
    i32 card;
};

struct SolverBudget {
    u64 max_microseconds; // 0: no time limit
    u64 max_bytes;        // the search's own memory: table, positions, stack
    i64 max_positions;    // 0: no limit
    const i32 *cancel;    // read atomically; non-zero stops the search (may be null)
};

struct SolverAnswer {
    u8 result;        // SOLVE_*
    Array line;       // of SolverMove, from the board as given; the caller frees line.data with os_free
    i64 positions;    // positions searched, over every restart
    u64 peak_bytes;   // the most memory the search held at once
    u64 microseconds; // how long it searched
};

// The budget the game gives a solve on the player's behalf.
SolverBudget solver_default_budget(const i32 *cancel);

// Searches from the board of slot_count slots (2 to 64). Cards outside the
// four suits and the ranks Ace to King, or a board of more than 1664 cards,
// give SOLVE_UNDECIDED without a search.
void solve_board(const Slot *board, i32 slot_count, const RulesConfig *move_rules, SolverBudget budget,
                 SolverAnswer *answer);
