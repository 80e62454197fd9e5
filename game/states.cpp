// The start-up states of the game: loading the pictures and seeding the deal,
// then reading the rules, making the board and dealing the first game.
#include "game/states.h"

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/log.h"
#include "game/assets.h"
#include "game/cards.h"
#include "game/layout.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/saved_game.h"
#include "os/os.h"

i32 card_width;
i32 card_height;
const i32 board_margin_left = 20;
const i32 board_margin_top = 20;
i32 slot_card_step;
i32 slot_gap;

int state_init() {
    log_message("[%s:%i] ", "state_init", 200);
    log_message("init!\n");
    if (!load_game_pictures()) return 1;

    // The atlas is a grid of 14 ranks by 4 suits.
    card_width = card_atlas->width / 14;
    card_height = card_atlas->height / 4;
    deal_random_state = (f64)(os_get_time_microseconds() / 12345);
    frame_function = state_setup;
    return 0;
}

int state_setup() {
    rules_load();
    make_slots();
    slot_card_step = (i32)(card_height * 0.25);
    slot_gap = (i32)(card_width * 0.1);
    fit_cards_on = rules.fit_cards;
    deal_first_game();
    // The first board is shown whatever events arrive: a window that opens
    // where it is then centred gets none.
    needs_redraw = true;
    frame_function = state_play;
    return 0;
}
