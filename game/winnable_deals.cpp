// winnable_deals_only: every deal, the first and each R, goes on along the
// deal's sequence until the solver proves a deal winnable. Each deal gets a
// short solve, so a hard one is passed over rather than waited for; under
// rules where no deal is won the search gives up after a number of deals and
// leaves the last one, saying so.
#include <stdio.h>

#include "game/cards.h"
#include "game/history.h"
#include "game/rules.h"
#include "game/solver_play.h"
#include "os/os.h"

namespace {

const u64 DEAL_SOLVE_MICROSECONDS = 500000;
const i32 MAX_DEALS_TRIED = 500;

struct DealSearch {
    bool looking;
    bool seen_a_deal;
    f64 deal_state; // deal_random_state after the deal last seen
    i32 tried;
    u64 started; // when the first deal of this search was made
};

DealSearch search;

void try_board() {
    search.deal_state = deal_random_state;
    ask_about_board(DEAL_SOLVE_MICROSECONDS);
}

} // namespace

bool winnable_deals_step() {
    if (!rules.winnable_deals_only) return false;
    // A deal moves the sequence on: the first deal, R, or one made here.
    if (search.seen_a_deal && deal_random_state == search.deal_state) return false;
    search.seen_a_deal = true;
    // A board with moves made on it, as a resumed game comes back, is the
    // player's game, not a fresh deal to pass over.
    if (history.done > 0) {
        search.deal_state = deal_random_state;
        return false;
    }
    search.looking = true;
    search.tried = 1;
    search.started = os_get_time_microseconds();
    solver_say("Looking for a winnable deal...");
    try_board();
    return true;
}

void winnable_deals_board_answered() {
    if (!search.looking) return;
    char text[160];
    if (board_answer.result == SOLVE_WINNABLE) {
        search.looking = false;
        f64 seconds = (f64)(os_get_time_microseconds() - search.started) / 1e6;
        snprintf(text, sizeof text, "A winnable deal, found after %d deal%s in %.1f s.", search.tried,
                 search.tried == 1 ? "" : "s", seconds);
        solver_say(text);
        return;
    }
    if (search.tried >= MAX_DEALS_TRIED) {
        search.looking = false;
        snprintf(text, sizeof text, "No deal of %d was proven winnable under these rules; this one is %s.",
                 search.tried, board_verdict_text());
        solver_say(text);
        return;
    }
    search.tried++;
    deal_new_game();
    forget_board_answer();
    solver_say("Looking for a winnable deal...");
    try_board();
}

bool looking_for_winnable_deal() { return search.looking; }
