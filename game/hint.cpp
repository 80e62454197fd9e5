// H: the first move of a winning line from the board as it stands, outlined
// on the board; on a board that can no longer be won, how many moves back the
// last winnable position was, found by asking about the earlier boards one
// after the other.
#include <stdio.h>

#include "game/cards.h"
#include "game/history.h"
#include "game/play.h"
#include "game/solver_play.h"
#include "game/states.h"

namespace {

const u32 HINT_OUTLINE_COLOR = 0xFF40FF40;
const i32 MAX_SLOTS = 64;

struct Hint {
    bool wanted; // H was pressed and the answer is awaited
    bool shown;
    SolverMove move;
    // Earlier boards are asked about while the board is lost.
    Slot earlier[MAX_SLOTS];
};

Hint hint;

const char *const RANK_WORDS[] = {"?", "Ace", "2", "3", "4", "5", "6", "7", "8", "9", "10", "Jack", "Queen", "King"};
const char *const SUIT_WORDS[] = {"?", "clubs", "spades", "hearts", "diamonds"};

void card_words(Card card, char *text, size_t size) {
    snprintf(text, size, "%s of %s", card.rank <= KING ? RANK_WORDS[card.rank] : "?",
             card.suit <= DIAMONDS ? SUIT_WORDS[card.suit] : "?");
}

// The board as it was `moves_back` moves ago, in hint.earlier: the board as it
// stands with the history's last moves taken back, as undo takes them back.
// False when the history holds fewer moves, or one that does not fit.
bool make_earlier_board(i32 moves_back) {
    if (moves_back > history.done || slots.count > MAX_SLOTS) return false;
    for (i32 s = 0; s < slots.count; s++) {
        Slot *copy = &hint.earlier[s];
        if (!copy->data) array_init(copy, sizeof(Card), 128);
        copy->count = 0;
        if (slot_at(s)->count && !array_push(copy, sizeof(Card), slot_at(s)->count, slot_at(s)->data)) return false;
    }
    for (i32 k = 1; k <= moves_back; k++) {
        const HistoryMove *move = (const HistoryMove *)history.moves.data + history.done - k;
        if (move->from_slot < 0 || move->from_slot >= slots.count || move->to_slot < 0 ||
            move->to_slot >= slots.count) {
            return false;
        }
        Slot *from = &hint.earlier[move->from_slot];
        Slot *to = &hint.earlier[move->to_slot];
        if (from->count != move->card || to->count != move->taken_off_at ||
            move->taken_off_at + move->taken_off_count < move->moved) {
            return false;
        }
        if (move->taken_off_count > 0 &&
            !array_push(to, sizeof(Card), move->taken_off_count, (Card *)history.taken_off.data + move->taken_off_first)) {
            return false;
        }
        if (!array_push(from, sizeof(Card), move->moved, card_at(to, to->count - move->moved))) return false;
        to->count -= move->moved;
    }
    return true;
}

void say_first_move() {
    if (board_answer.next >= board_answer.line.count) return;
    hint.move = ((SolverMove *)board_answer.line.data)[board_answer.next];
    hint.shown = true;
    char moved[40], onto[40], text[160];
    card_words(*card_at(slot_at(hint.move.from_slot), hint.move.card), moved, sizeof moved);
    Slot *to = slot_at(hint.move.to_slot);
    if (to->count == 0) {
        snprintf(text, sizeof text, "Hint: move the %s into the empty slot.", moved);
    } else {
        card_words(*card_at(to, to->count - 1), onto, sizeof onto);
        snprintf(text, sizeof text, "Hint: move the %s onto the %s.", moved, onto);
    }
    solver_say(text);
}

void ask_about_moves_back(i32 moves_back) {
    if (!make_earlier_board(moves_back)) {
        solver_say(moves_back == 1 ? "This board cannot be won."
                                   : "This board cannot be won, nor any position of this deal before it.");
        return;
    }
    ask_about_earlier_board(hint.earlier, slots.count, moves_back);
}

} // namespace

void hint_key_pressed() {
    hint.wanted = true;
    if (board_answer_or_ask("Looking for a winning line...")) hint_board_answered();
}

void hint_board_answered() {
    if (!hint.wanted) return;
    hint.wanted = false;
    if (board_answer.result == SOLVE_WINNABLE) say_first_move();
    else if (board_answer.result == SOLVE_NOT_WINNABLE) ask_about_moves_back(1);
    else solver_say("Undecided: the solver found no winning line and could not rule one out in its time.");
}

void hint_earlier_answered(i32 moves_back, u8 result) {
    char text[200];
    if (result == SOLVE_WINNABLE) {
        snprintf(text, sizeof text,
                 "This board can no longer be won. The last winnable position was %d move%s back: undo %d time%s.",
                 moves_back, moves_back == 1 ? "" : "s", moves_back, moves_back == 1 ? "" : "s");
        solver_say(text);
    } else if (result == SOLVE_NOT_WINNABLE) {
        ask_about_moves_back(moves_back + 1);
    } else {
        snprintf(text, sizeof text,
                 "This board can no longer be won; whether the position %d move%s back can be is undecided.",
                 moves_back, moves_back == 1 ? "" : "s");
        solver_say(text);
    }
}

void hint_forget() {
    hint.wanted = false;
    hint.shown = false;
}

// The run to move and the place it goes to, in the outline the mouse's hover draws.
void draw_hint(Bitmap *target) {
    if (!hint.shown) return;
    SolverMove move = hint.move;
    i32 count = slot_at(move.from_slot)->count;
    i32 y = board_margin_top + move.card * slot_card_step;
    i32 height = (count - move.card - 1) * slot_card_step + card_height;
    draw_outline(target, Rect{slot_x(move.from_slot), y, card_width, height}, HINT_OUTLINE_COLOR);
    i32 free_y = board_margin_top + slot_at(move.to_slot)->count * slot_card_step;
    draw_outline(target, Rect{slot_x(move.to_slot), free_y, card_width, card_height}, HINT_OUTLINE_COLOR);
}
