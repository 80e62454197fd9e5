// The game set up for the benchmarks without a window of its own.
#include "tests/bench/bench_game.h"

#include <stdio.h>

#include "app/frame_loop.h"
#include "app/input.h"
#include "game/assets.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/states.h"

static const f64 FIXED_DEAL_STATE = 12345.0;

Window bench_window;

bool bench_set_up_game(const RulesConfig &game_rules)
{
    os_init_process();
    if (!load_game_pictures()) return false;
    // The atlas is a grid of 14 columns by 4 rows: 1022x412 pixels give cards of 73x103, a step of
    // 25 and a gap of 7, fractions dropped.
    card_width = card_atlas->width / 14;
    card_height = card_atlas->height / 4;
    rules = game_rules;
    make_slots();
    slot_card_step = (i32)(card_height * 0.25);
    slot_gap = (i32)(card_width * 0.1);
    input_create();
    return true;
}

void bench_size_window(i32 width, i32 height)
{
    // Freed before the record is cleared, which would otherwise lose the old buffer's pointer.
    os_free_back_buffer(&bench_window);
    bench_window = Window{};
    bench_window.client_width = width;
    bench_window.client_height = height;
    os_create_back_buffer(&bench_window);
    main_window = &bench_window;
}

void bench_deal_fixed_board()
{
    // Set again on each call, so earlier deals don't affect this one.
    deal_random_state = FIXED_DEAL_STATE;
    deal_new_game();
}

void bench_put_mouse(i32 x, i32 y)
{
    input_state->records[INPUT_MOUSE_POSITION].value[0] = (f32)x;
    input_state->records[INPUT_MOUSE_POSITION].value[1] = (f32)y;
}

void bench_draw_frame()
{
    // Raised for each frame, so none relies on what the last one left.
    needs_redraw = true;
    state_play();
}

std::string bench_describe(const Bitmap *bitmap)
{
    // The longest possible text takes 40 characters, so it is never cut.
    char text[64];
    snprintf(text, sizeof text, "%dx%d flags %u", bitmap->width, bitmap->height, (unsigned)bitmap->flags);
    return text;
}
