// The game's start-up states and the card size and layout values they set.
#pragma once

#include "base/base_types.h"

extern i32 card_width;
extern i32 card_height;
extern const i32 board_margin_left; // 20
extern const i32 board_margin_top;  // 20
extern i32 slot_card_step;
extern i32 slot_gap;

int state_init();  // loads the pictures, sets the card size, seeds the deal
int state_setup(); // reads the rules, makes the slots, deals
