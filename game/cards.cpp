// Cards and slots, the game state shared by drawing and moves, and the deal
// with its sine-based random sequence.
#include "game/cards.h"

#include <math.h>

#include "game/deal_code.h"
#include "game/rules.h"

Array slots;
f64 deal_random_state;

bool game_won;
i32 drag_count;
i32 drag_slot;
i32 drag_card;
i32 drag_offset_x;
i32 drag_offset_y;

void make_slots() {
    i32 count = rules.filled_slots + rules.empty_slots;
    array_init(&slots, sizeof(Slot), (i32)next_power_of_two((u32)count));
    for (i32 i = 0; i < count; i++) {
        Slot slot;
        array_init(&slot, sizeof(Card), 128);
        array_push(&slots, sizeof(Slot), 1, &slot);
    }
}

f64 next_deal_state(f64 state) {
    state += 1.0;
    if (state >= 500000.0) state -= 499999.13;
    return state;
}

i32 deal_draw_index(f64 r, i32 remaining) {
    f64 f = r - floor(r);
    i32 index = (i32)(f * (f64)remaining);
    // f rounds to exactly 1.0 when r is a tiny negative number.
    return index < remaining ? index : remaining - 1;
}

void deal_new_game() {
    deal_starting();
    game_won = false;
    drag_count = 0;
    for (i32 i = 0; i < slots.count; i++) slot_at(i)->count = 0;

    Array deck;
    array_init(&deck, sizeof(Card), 256);
    const struct {
        Suit suit;
        i32 sets;
    } suits[] = {
        {CLUBS, rules.clubs_stacks},
        {SPADES, rules.spades_stacks},
        {HEARTS, rules.hearts_stacks},
        {DIAMONDS, rules.diamonds_stacks},
    };
    for (const auto &suit : suits) {
        for (i32 set = 0; set < suit.sets; set++) {
            for (u8 rank = ACE; rank <= KING; rank++) {
                Card card = {0, suit.suit, rank};
                array_push(&deck, sizeof(Card), 1, &card);
            }
        }
    }

    // Never deal into a slot the board does not have, even if the rules
    // changed after the slots were made.
    i32 dealt_slots = rules.filled_slots < slots.count ? rules.filled_slots : slots.count;
    if (deck.count > 0 && dealt_slots > 0) {
        Card *cards = (Card *)deck.data;
        i32 slot = 0;
        while (deck.count > 0) {
            deal_random_state = next_deal_state(deal_random_state);
            i32 index = deal_draw_index(sin(deal_random_state) * 10000.0, deck.count);
            array_push(slot_at(slot), sizeof(Card), 1, &cards[index]);
            // The last card fills the gap, so the deck's order changes with every draw.
            deck.count--;
            cards[index] = cards[deck.count];
            slot = slot + 1 == dealt_slots ? 0 : slot + 1;
        }
    }
    if (deck.data) os_free(deck.data);
}

const char *suit_name(u8 suit) {
    static const char *const names[] = {"NONE", "CLUBS", "SPADES", "HEARTS", "DIAMONDS"};
    return suit <= DIAMONDS ? names[suit] : names[NONE];
}

const char *rank_name(u8 rank) {
    static const char *const names[] = {
        "NONE",  "ACE",   "NUM_2",  "NUM_3", "NUM_4", "NUM_5",  "NUM_6", "NUM_7",
        "NUM_8", "NUM_9", "NUM_10", "JACK",  "QUEEN", "KING",   "JOKER",
    };
    return rank <= JOKER ? names[rank] : names[NONE];
}
