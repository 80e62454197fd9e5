// What the solver's player features share: the answer known for the board as
// it stands, the one question the worker is asked at a time, the message over
// the board, and the frame step that hands answers and keys to the hint, the
// demo and the search for winnable deals.
#include "game/solver_play.h"

#include <stdio.h>
#include <string.h>

#include "app/input.h"
#include "app/log.h"
#include "game/cards.h"
#include "game/commands.h"
#include "game/panels.h"
#include "game/rules.h"
#include "game/solver_worker.h"

KnownAnswer board_answer;

namespace {

const u16 HINT_KEY = 'H';
const u16 DEMO_KEY = 'D';

struct Question {
    u8 kind;  // ASK_*
    u32 job;  // the worker's number for it
    u64 board; // the fingerprint of the board as it stood when asked
    i32 moves_back;
};

Question question;
char message[256];
char logged[256]; // the last text written to the log, which is not repeated
bool input_taken; // this frame's keys and clicks were taken

u64 mix(u64 z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool key_pressed(u16 key) { return (input_state->records[key].flags & INPUT_PRESSED) != 0; }

void take_answer() {
    u32 job = 0;
    SolverAnswer answer;
    if (question.kind == ASK_NONE || !solver_worker_take_answer(&job, &answer)) return;
    Question asked = question;
    if (job != asked.job) {
        os_free(answer.line.data);
        return;
    }
    question.kind = ASK_NONE;
    if (asked.kind == ASK_EARLIER) {
        os_free(answer.line.data);
        hint_earlier_answered(asked.moves_back, answer.result);
        return;
    }
    os_free(board_answer.line.data);
    board_answer = KnownAnswer{asked.board, true, answer.result, answer.line, 0};
    winnable_deals_board_answered();
    hint_board_answered();
    demo_board_answered();
}

} // namespace

u64 board_fingerprint() {
    u64 hash = mix((u64)slots.count);
    for (i32 s = 0; s < slots.count; s++) {
        Slot *slot = slot_at(s);
        hash = mix(hash ^ (u64)slot->count << 32);
        for (i32 i = 0; i < slot->count; i++) {
            Card card = *card_at(slot, i);
            hash = mix(hash * 31 + ((u64)card.suit << 8 | card.rank));
        }
    }
    return hash;
}

void ask_about_board(u64 budget_microseconds) {
    SolverBudget budget = solver_default_budget(nullptr);
    budget.max_microseconds = budget_microseconds;
    question.job = solver_worker_start((const Slot *)slots.data, slots.count, &rules, budget);
    question.kind = question.job ? ASK_BOARD : ASK_NONE;
    question.board = board_fingerprint();
    question.moves_back = 0;
}

bool board_answer_or_ask(const char *looking) {
    if (board_answer.known) return true;
    if (asked_question() == ASK_NONE) ask_about_board(solver_default_budget(nullptr).max_microseconds);
    solver_say(looking);
    return false;
}

void ask_about_earlier_board(const Slot *board, i32 slot_count, i32 moves_back) {
    question.job = solver_worker_start(board, slot_count, &rules, solver_default_budget(nullptr));
    question.kind = question.job ? ASK_EARLIER : ASK_NONE;
    question.board = board_fingerprint();
    question.moves_back = moves_back;
}

u8 asked_question() { return question.kind; }

void solver_say(const char *text) {
    snprintf(message, sizeof message, "%s", text);
    if (!message[0] || strcmp(message, logged) == 0) return;
    snprintf(logged, sizeof logged, "%s", message);
    log_message("%s\n", message);
}

bool any_key_or_click() {
    const u16 *changed = (const u16 *)input_state->changed_buttons.data;
    for (i32 i = 0; i < input_state->changed_buttons.count; i++) {
        u16 index = changed[i];
        bool key_or_button = index < 256 || (index >= INPUT_MOUSE_LEFT && index <= INPUT_MOUSE_RIGHT);
        if (key_or_button && (input_state->records[index].flags & INPUT_PRESSED)) return true;
    }
    return false;
}

void forget_board_answer() {
    u64 now = board_fingerprint();
    os_free(board_answer.line.data);
    board_answer = KnownAnswer{};
    board_answer.board = now;
    // A question asked about the board as it now stands still holds.
    if (question.kind != ASK_NONE && question.board != now) {
        solver_worker_cancel();
        question.kind = ASK_NONE;
    }
    message[0] = 0;
    hint_forget();
}

bool solver_play_step() {
    input_taken = false;
    bool redraw = false;
    // A move, an undo or a new deal: what was known or asked is of another board.
    if (board_fingerprint() != board_answer.board) {
        redraw = board_answer.known || question.kind != ASK_NONE || message[0];
        if (demo_running()) demo_stop();
        forget_board_answer();
    }
    if (question.kind != ASK_NONE) {
        // An answer ends the question, or the search for a winnable deal
        // deals the next board and asks about it: both are shown.
        u64 board_before = board_fingerprint();
        take_answer();
        redraw = redraw || question.kind == ASK_NONE || board_fingerprint() != board_before;
    }
    if (winnable_deals_step()) redraw = true;
    if (demo_running()) {
        if (any_key_or_click()) {
            demo_stop();
            input_taken = true;
            return true;
        }
        if (demo_step()) redraw = true;
        input_taken = true;
        return redraw;
    }
    // An open panel or question takes the keys.
    if (open_overlay != OVERLAY_NONE) return redraw;
    if (key_pressed(HINT_KEY)) {
        hint_key_pressed();
        redraw = true;
    } else if (key_pressed(DEMO_KEY)) {
        demo_key_pressed();
        redraw = true;
        input_taken = demo_running();
    }
    if (looking_for_winnable_deal()) input_taken = true;
    return redraw;
}

bool solver_play_leaves_input() { return !input_taken; }

void draw_solver_play(Bitmap *target) {
    draw_hint(target);
    draw_demo(target);
    if (message[0]) draw_text_strip(target, message);
}

const char *board_verdict_text() {
    if (!board_answer.known) return nullptr;
    if (board_answer.result == SOLVE_WINNABLE) return "winnable";
    return board_answer.result == SOLVE_NOT_WINNABLE ? "not winnable" : "undecided";
}
