// The solver put to work for the player: H outlines the next move of a winning
// line, D plays the line as a demo, and the rules key winnable_deals_only
// deals until a deal is proven winnable. The frame calls the first three
// functions; the rest is shared by game/solver_play.cpp, game/hint.cpp,
// game/demo.cpp and game/winnable_deals.cpp.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"
#include "game/solver.h"

// Every frame, before the board is drawn: takes the worker's answers, reads H
// and D, plays the demo and looks for a winnable deal. True when the board
// must be drawn again.
bool solver_play_step();
// False in a frame whose keys and clicks the demo or the search for a deal
// took: the board then does not act on them.
bool solver_play_leaves_input();
// After the slots are drawn: the hint's outlines and the run the demo moves.
void draw_solver_play(Bitmap *target);
// What the solver said of the board as it stands: "winnable", "not winnable",
// "undecided", or null when it was not asked.
const char *board_verdict_text();

// --- shared by the solver's player features -------------------------------------

// What the solver said of the board as it stands; forgotten when the board changes.
struct KnownAnswer {
    u64 board;  // board_fingerprint() of the board it is about
    bool known;
    u8 result;  // SOLVE_*
    Array line; // of SolverMove, from the board as it stands when `next` is 0
    i32 next;   // the line's first move not yet played
};
extern KnownAnswer board_answer;

enum : u8 {
    ASK_NONE = 0,
    ASK_BOARD = 1,   // the board as it stands; the answer goes to board_answer
    ASK_EARLIER = 2, // a board of moves before; the answer goes to the hint
};

// A hash of every slot's cards: equal boards give equal numbers.
u64 board_fingerprint();
// Asks the worker about the board as it stands, dropping any other question.
void ask_about_board(u64 budget_microseconds);
// Asks about another board (what the board was `moves_back` moves ago).
void ask_about_earlier_board(const Slot *board, i32 slot_count, i32 moves_back);
u8 asked_question(); // ASK_*
// True when the answer about the board as it stands is known; otherwise asks
// for it (unless a question is out) and shows `looking` over the board.
bool board_answer_or_ask(const char *looking);
// Shows the text over the board until the board changes or another replaces it,
// and writes it to the log.
void solver_say(const char *text);
// True when a key or a mouse button went down in this frame.
bool any_key_or_click();
// The board changed under the demo or the player: drops what was shown and asked.
void forget_board_answer();

// game/hint.cpp
void hint_key_pressed();
void hint_board_answered();                 // board_answer was just filled
void hint_earlier_answered(i32 moves_back, u8 result);
void hint_forget();
void draw_hint(Bitmap *target);

// game/demo.cpp; true when the board must be drawn again
bool demo_step();
void demo_key_pressed();
void demo_board_answered();
bool demo_running();
void demo_stop();
void draw_demo(Bitmap *target);

// game/winnable_deals.cpp; true when the board must be drawn again
bool winnable_deals_step();
void winnable_deals_board_answered();
bool looking_for_winnable_deal();
