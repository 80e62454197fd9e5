// Cards, slots, the game state and the deal.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"

enum : u8 { NONE = 0 }; // no suit, no rank

typedef u8 Suit;
enum : Suit { CLUBS = 1, SPADES = 2, HEARTS = 3, DIAMONDS = 4 };

typedef u8 Rank;
enum : Rank {
    ACE = 1, NUM_2, NUM_3, NUM_4, NUM_5, NUM_6, NUM_7, NUM_8, NUM_9, NUM_10,
    JACK, QUEEN, KING, JOKER,
};

struct Card {
    u16 reserved;
    Suit suit;
    Rank rank;
};

// A slot is an Array of Card; index 0 is the first (topmost, most covered) card.
typedef Array Slot;

extern Array slots; // of Slot
extern f64 deal_random_state;

extern bool game_won;
extern i32 drag_count; // 0 when no drag is under way
extern i32 drag_slot;
extern i32 drag_card;
extern i32 drag_offset_x;
extern i32 drag_offset_y;

inline Slot *slot_at(i32 index) { return (Slot *)slots.data + index; }
inline Card *card_at(Slot *slot, i32 index) { return (Card *)slot->data + index; }
inline bool card_is_valid(Card card) {
    return card.suit >= CLUBS && card.suit <= DIAMONDS && card.rank >= ACE && card.rank <= JOKER;
}

// Makes `slots` for the loaded rules: filled + empty slots, each with room for 128 cards.
void make_slots();
// Resets the game state and deals a new board from `rules`, drawing with the
// sine sequence that continues from deal_random_state.
void deal_new_game();
// Index in [0, remaining) of the card drawn for the sine value r: the
// fractional part of r scaled by remaining, kept inside the deck when that
// fraction rounds up to 1.
i32 deal_draw_index(f64 r, i32 remaining);
// Steps the sequence by one card, wrapping before the sine's argument grows large.
f64 next_deal_state(f64 state);
const char *suit_name(u8 suit);
const char *rank_name(u8 rank);
