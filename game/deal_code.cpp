// Deal codes: numbering the deals of a run from the seed of the sine
// sequence, dealing a deal again, and starting from a code in the rules file.
#include "game/deal_code.h"

#include <string.h>

#include "game/cards.h"
#include "game/history.h"
#include "game/rules.h"
#include "game/saved_game.h"
#include "game/statistics.h"
#include "os/os.h"

DealRecord current_deal;

static bool deals_begun;
static bool restarting;

// Whole numbers up to 2^53 are exact doubles, so a seed keeps every digit.
static const f64 LARGEST_EXACT_SEED = 9007199254740992.0;

i32 deal_card_count() {
    return 13 * (rules.clubs_stacks + rules.spades_stacks + rules.hearts_stacks + rules.diamonds_stacks);
}

f64 deal_state_from_code(u64 seed, u64 number, i32 cards) {
    f64 state = (f64)seed;
    u64 steps = number * (u64)(cards > 0 ? cards : 0);
    for (u64 i = 0; i < steps; i++) state = next_deal_state(state);
    return state;
}

// A deal from a sequence seeded with this state: numbered 0, with a code
// when the state is a whole number.
static void begin_seeded_deal(f64 seed) {
    current_deal.has_code = seed >= 0.0 && seed < LARGEST_EXACT_SEED && seed == (f64)(u64)seed;
    current_deal.seed = current_deal.has_code ? (u64)seed : 0;
    current_deal.number = 0;
}

// The run's first deal: from the rules file's code, else from the clock's seed.
static void begin_first_deal() {
    if (!rules.first_deal_given) {
        begin_seeded_deal(deal_random_state);
        return;
    }
    current_deal.has_code = true;
    current_deal.seed = rules.first_deal / DEAL_CODE_NUMBERS;
    current_deal.number = rules.first_deal % DEAL_CODE_NUMBERS;
    deal_random_state = deal_state_from_code(current_deal.seed, current_deal.number, deal_card_count());
}

// The next deal of the sequence keeps counting; a state set from elsewhere
// starts a sequence of its own.
static void begin_next_deal() {
    f64 continued = current_deal.start_state;
    for (i32 i = 0; i < current_deal.cards; i++) continued = next_deal_state(continued);
    if (memcmp(&continued, &deal_random_state, sizeof continued) != 0) {
        begin_seeded_deal(deal_random_state);
    } else if (++current_deal.number >= DEAL_CODE_NUMBERS) {
        current_deal.has_code = false;
    }
}

void deal_starting() {
    history_clear();
    if (!restarting) {
        statistics_deal_leaving();
        if (deals_begun) begin_next_deal();
        else begin_first_deal();
        deals_begun = true;
    }
    current_deal.start_state = deal_random_state;
    current_deal.cards = deal_card_count();
    current_deal.dealt_at_us = os_get_time_microseconds();
    current_deal.earlier_us = 0;
    saved_game_changed();
}

void deal_again_as(u64 seed, u64 number, bool has_code, f64 start_state) {
    deal_random_state = start_state;
    restarting = true;
    deal_new_game();
    restarting = false;
    deals_begun = true;
    current_deal.seed = seed;
    current_deal.number = number;
    current_deal.has_code = has_code;
}

void deal_forget_numbering() { deals_begun = false; }

void restart_deal() {
    statistics_deal_leaving();
    deal_random_state = current_deal.start_state;
    restarting = true;
    deal_new_game();
    restarting = false;
}

bool deal_code(u64 *code) {
    if (!current_deal.has_code) return false;
    *code = current_deal.seed * DEAL_CODE_NUMBERS + current_deal.number;
    return true;
}
