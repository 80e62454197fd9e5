// The board's layout: the card size, the step between the cards of a slot and
// the gap between slots, from the client size and the rules. Drawing, the hit
// test and the drop preview all read the values it sets.
#pragma once

#include "base/base_types.h"

struct BoardLayout {
    i32 card_width;
    i32 card_height;
    i32 step; // between the tops of two cards of a slot
    i32 gap;  // between two slots; negative where the slots overlap
};

// The narrowest card fitting gives at 96 dots per inch; below it the index
// corners stop being readable. The window's density scales it.
const i32 LEGIBLE_CARD_WIDTH = 40;

// What fitting needs to know of the board and the pictures.
struct FitInput {
    i32 client_width, client_height;
    i32 slot_count;
    i32 deal_longest; // the most cards the deal puts in one slot
    i32 longest_now;  // the most cards a slot holds now
    i32 art_width, art_height; // one cell of the loaded card atlas
    i32 minimum_width; // the legible minimum for this screen
};

// Fitting off: the atlas's own card size, a quarter card's step, the gap
// spread over the client width.
BoardLayout natural_layout(i32 client_width, i32 slot_count, i32 art_width, i32 art_height);
// Fitting on: the largest card of the atlas's proportions with which every slot
// fits across with a gap of a tenth of a card and the deal's longest slot fits
// down at a quarter card's step; the step shrinks while some slot is longer.
// Never narrower than minimum_width.
BoardLayout fitted_layout(const FitInput &in);

// The step and gap for cards of width x height in that client area, as fitting
// gives them for a card of that size.
BoardLayout sized_layout(const FitInput &in, i32 width, i32 height);

// Pixels at 96 dots per inch as many at `dpi`.
i32 scale_for_density(i32 pixels, i32 dpi);
// With fitting on, pixels at 96 dots per inch as many on this screen (its
// density read once); without it, pixels unchanged. The panels' text follows it.
i32 fitted_screen_pixels(i32 pixels);

// Whether the card size follows the window in this run: from the rules'
// fit_cards at the start, switched with F.
extern bool fit_cards_on;

// The frame's layout step, before anything is drawn: the layout for the client
// size into card_width, card_height, slot_card_step and slot_gap; when
// fitting, with the faces of that size once the worker has made them, and
// until then with the size of the faces in use.
void layout_frame();
