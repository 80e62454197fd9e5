// The rules of a game, read once from "tarvish_spider.txt" in the user's
// settings place when it is there, else from "configs/tarvish_spider.txt"
// beside the program.
#pragma once

#include "base/base_types.h"

struct RulesConfig {
    i32 clubs_stacks;    // 0..32 sets of 13
    i32 spades_stacks;   // 0..32
    i32 hearts_stacks;   // 0..32
    i32 diamonds_stacks; // 0..32
    i32 filled_slots;    // 2..32 slots the deal fills
    i32 empty_slots;     // 0..32 slots to the right that start empty
    bool only_king_into_empty;
    bool only_same_suit_stacks;
    bool cannot_move_mixed_suit_stacks;
    bool only_complete_stack_on_empty;
    // Beyond the original game, each off unless the rules file names it.
    bool first_deal_given = false; // the first deal is first_deal's
    u64 first_deal = 0;            // a deal code as the statistics panel shows it
    bool confirm_new_deal = false; // R asks first once a move has been made
    bool keep_statistics = false;  // statistics are kept in a file beside the program
    bool resume_game = false;      // the board is kept in a file and comes back at the next start
    bool fit_cards = false; // the card size follows the window
    bool winnable_deals_only = false; // deals go on along the sequence until the solver proves one winnable
};

extern RulesConfig rules;
extern const RulesConfig default_rules;

// Parses NUL-terminated rules text into config: known keys replace their
// values (clamped), everything else is ignored. The all-zero deck rule is not applied here.
void rules_parse(RulesConfig *config, const char *text);
// Reads the rules file into `rules`; a missing file leaves them as they are.
void rules_load();
