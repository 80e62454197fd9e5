// Which deal is on the board: every deal's code, dealing the same cards again,
// and the first deal named by the rules file.
#pragma once

#include "base/base_types.h"

// A deal's code is seed × 100000 + number: the deal `number` deals after the
// sine sequence was seeded with the whole number `seed`. Dealing from a code
// steps the sequence through those earlier deals, so it gives exactly the
// cards of that deal under the same rules.
enum : u64 { DEAL_CODE_NUMBERS = 100000 };

struct DealRecord {
    u64 seed;           // the whole number the sequence started from
    u64 number;         // deals made since then, this one included, less one
    f64 start_state;    // deal_random_state when this deal began
    i32 cards;          // cards it deals
    u64 dealt_at_us;    // when it was dealt, os_get_time_microseconds
    u64 earlier_us;     // time spent on this deal before a restored board came back
    bool has_code;      // false once the numbers outgrow their digits
};

extern DealRecord current_deal;

// Called by deal_new_game before it draws a card: the history is cleared,
// the deal is numbered, and the run's first deal starts from the rules'
// first_deal when it names one.
void deal_starting();
// Deals the cards of the deal on the board again, as its same numbered deal.
void restart_deal();
// Deals the cards of a deal saved earlier: the deal from start_state,
// numbered as given.
void deal_again_as(u64 seed, u64 number, bool has_code, f64 start_state);
// The next deal is the run's first again, numbered from the state it finds.
void deal_forget_numbering();
// The code of the deal on the board; false when it has none.
bool deal_code(u64 *code);
// The sine sequence's state at the start of deal `number` after `seed`, for
// decks of `cards` cards.
f64 deal_state_from_code(u64 seed, u64 number, i32 cards);
// Cards in a deal under the loaded rules.
i32 deal_card_count();
