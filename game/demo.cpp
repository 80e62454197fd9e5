// D: the winning line played from the board as it stands, one move at a time
// at a pace a person can follow. Each run flies from its slot to where it is
// dropped, drawn as a drag draws it (faint copies left behind), and then the
// move is made as the mouse's drop makes it. Any key or click stops it.
#include "game/cards.h"
#include "game/history.h"
#include "game/play.h"
#include "game/solver_play.h"
#include "game/states.h"
#include "os/os.h"

namespace {

const u64 FLIGHT_MICROSECONDS = 300000;
const u64 PAUSE_MICROSECONDS = 150000;

struct Demo {
    bool running;
    bool wanted;      // D was pressed and the answer is awaited
    u64 move_started; // when the current move's flight begins
};

Demo demo;

SolverMove current_move() { return ((SolverMove *)board_answer.line.data)[board_answer.next]; }

void end_flight() {
    drag_count = 0;
    drag_slot = 0;
    drag_card = 0;
}

void start(u64 now) {
    if (board_answer.next >= board_answer.line.count) return;
    demo.running = true;
    demo.move_started = now;
    solver_say("");
}

} // namespace

void demo_key_pressed() {
    demo.wanted = true;
    if (board_answer_or_ask("Looking for a winning line to play...")) demo_board_answered();
}

void demo_board_answered() {
    if (!demo.wanted) return;
    demo.wanted = false;
    if (board_answer.result == SOLVE_WINNABLE) start(os_get_time_microseconds());
    else if (board_answer.result == SOLVE_NOT_WINNABLE) solver_say("No demo: this board cannot be won.");
    else solver_say("No demo: the solver found no winning line in its time.");
}

bool demo_running() { return demo.running; }

void demo_stop() {
    if (demo.running) end_flight();
    demo.running = false;
    demo.wanted = false;
}

bool demo_step() {
    if (!demo.running) return false;
    u64 now = os_get_time_microseconds();
    if (now < demo.move_started) return false; // the pause after a move
    SolverMove move = current_move();
    if (now - demo.move_started < FLIGHT_MICROSECONDS) {
        drag_slot = move.from_slot;
        drag_card = move.card;
        drag_count = slot_at(move.from_slot)->count - move.card;
        return true;
    }
    end_flight();
    // Through the move every drop makes, so undo takes the demo's moves back too.
    play_move(move.from_slot, move.card, move.to_slot);
    // The board is the line's next one: the answer still holds for it.
    board_answer.next++;
    board_answer.board = board_fingerprint();
    if (board_answer.next >= board_answer.line.count) demo.running = false;
    demo.move_started = now + PAUSE_MICROSECONDS;
    return true;
}

// The run in flight, between its slot and where it is dropped.
void draw_demo(Bitmap *target) {
    if (!demo.running || drag_count == 0) return;
    SolverMove move = current_move();
    u64 now = os_get_time_microseconds();
    f64 t = (f64)(now - demo.move_started) / FLIGHT_MICROSECONDS;
    if (t > 1.0) t = 1.0;
    t = t * t * (3.0 - 2.0 * t); // eases in and out
    i32 from_x = slot_x(move.from_slot);
    i32 from_y = board_margin_top + move.card * slot_card_step;
    i32 to_x = slot_x(move.to_slot);
    i32 to_y = board_margin_top + slot_at(move.to_slot)->count * slot_card_step;
    draw_run(target, move.from_slot, move.card, (i32)(from_x + (to_x - from_x) * t),
             (i32)(from_y + (to_y - from_y) * t));
}
