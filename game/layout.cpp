// The board's layout for the frame: the atlas's own card size, or with fitting
// on the largest card that lets the whole board fit the client area.
#include "game/layout.h"

#include "app/frame_loop.h"
#include "game/card_faces.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/states.h"
#include "os/os.h"

bool fit_cards_on;

static i32 spread_gap(i32 client_width, i32 card, i32 slot_count) {
    if (slot_count < 2) return 0;
    return (client_width - card * slot_count - 2 * board_margin_left) / (slot_count - 1);
}

BoardLayout natural_layout(i32 client_width, i32 slot_count, i32 art_width, i32 art_height) {
    return BoardLayout{art_width, art_height, (i32)(art_height * 0.25), spread_gap(client_width, art_width, slot_count)};
}

BoardLayout sized_layout(const FitInput &in, i32 width, i32 height) {
    i64 down = (i64)in.client_height - 2 * board_margin_top;
    i32 step = (i32)(height * 0.25);
    // A slot grown longer than the deal's closes its steps up to keep its last
    // card inside, down to an eighth of a card, where the corner index still shows.
    if (in.longest_now > 1) {
        i64 room = (down - height) / (in.longest_now - 1);
        i64 least = height / 8 > 0 ? height / 8 : 1;
        if (room < least) room = least;
        if (room < step) step = (i32)room;
    }
    return BoardLayout{width, height, step, spread_gap(in.client_width, width, in.slot_count)};
}

BoardLayout fitted_layout(const FitInput &in) {
    if (in.art_width <= 0 || in.art_height <= 0 || in.slot_count <= 0)
        return natural_layout(in.client_width, in.slot_count, in.art_width, in.art_height);
    i64 n = in.slot_count;
    i64 across = (i64)in.client_width - 2 * board_margin_left;
    i64 down = (i64)in.client_height - 2 * board_margin_top;
    i64 longest = in.deal_longest > 1 ? in.deal_longest : 1;
    // n cards and n - 1 gaps of a tenth of a card across; a card and
    // longest - 1 quarter-card steps down.
    i64 by_width = across * 10 / (11 * n - 1);
    i64 by_height = down * 4 / (longest + 3) * in.art_width / in.art_height;
    i64 width = by_width < by_height ? by_width : by_height;
    if (width < in.minimum_width) width = in.minimum_width;
    if (width < 1) width = 1;
    i64 height = (width * in.art_height + in.art_width / 2) / in.art_width;
    if (height < 1) height = 1;
    return sized_layout(in, (i32)width, (i32)height);
}

// The most cards the deal puts in one slot, from the rules.
static i32 deal_longest() {
    i64 cards = 13 * ((i64)rules.clubs_stacks + rules.spades_stacks + rules.hearts_stacks + rules.diamonds_stacks);
    i32 dealt = rules.filled_slots < slots.count ? rules.filled_slots : slots.count;
    return dealt > 0 ? (i32)((cards + dealt - 1) / dealt) : 0;
}

static i32 longest_now() {
    i32 most = 0;
    for (i32 i = 0; i < slots.count; i++)
        if (slot_at(i)->count > most) most = slot_at(i)->count;
    return most;
}

static void apply(const BoardLayout &layout) {
    // A run being dragged stays under the same point of its cards.
    if (drag_count > 0 && card_width > 0 && layout.card_width != card_width) {
        drag_offset_x = (i32)((i64)drag_offset_x * layout.card_width / card_width);
        drag_offset_y = (i32)((i64)drag_offset_y * layout.card_height / (card_height > 0 ? card_height : 1));
    }
    card_width = layout.card_width;
    card_height = layout.card_height;
    slot_card_step = layout.step;
    slot_gap = layout.gap;
}

i32 scale_for_density(i32 pixels, i32 dpi) { return (i32)((i64)pixels * dpi / 96); }

// The screen's density, read once: it does not change while the game runs.
static i32 screen_dpi() {
    static i32 dpi = 0;
    if (dpi == 0) dpi = os_get_screen_dpi();
    return dpi;
}

i32 fitted_screen_pixels(i32 pixels) { return fit_cards_on ? scale_for_density(pixels, screen_dpi()) : pixels; }

void layout_frame() {
    i32 client_width = main_window->client_width;
    if (fit_cards_on) {
        FitInput in = {client_width, main_window->client_height, slots.count, deal_longest(), longest_now(),
                       loaded_card_width(), loaded_card_height(), fitted_screen_pixels(LEGIBLE_CARD_WIDTH)};
        BoardLayout layout = fitted_layout(in);
        // Until the worker has made faces of that size, the cards keep the size they have.
        if (!use_card_faces(layout.card_width, layout.card_height))
            layout = sized_layout(in, faces_card_width(), faces_card_height());
        apply(layout);
        return;
    }
    if (use_loaded_card_faces()) {
        apply(natural_layout(client_width, slots.count, loaded_card_width(), loaded_card_height()));
    }
    slot_gap = compute_slot_gap(client_width, slots.count);
}
