// The game set up for the benchmarks without a window of its own: the real
// pictures beside the program, the rules, the slots and a fixed deal drawn
// into the back buffer of a window record that is never opened.
#pragma once

#include <string>

#include "base/base_types.h"
#include "game/rules.h"
#include "os/os.h"

// The record frames are drawn into; os_present leaves it alone.
extern Window bench_window;

// Pictures, card size, the given rules, slots and input; false when the
// pictures cannot be loaded.
bool bench_set_up_game(const RulesConfig &game_rules);
// A new back buffer of width x height, made the main window's.
void bench_size_window(i32 width, i32 height);
// The same deal every time, so that every run draws the same board.
void bench_deal_fixed_board();
// The mouse at (x, y) in client pixels.
void bench_put_mouse(i32 x, i32 y);
// One whole frame of the play state.
void bench_draw_frame();
// "1022x412 flags 3": a picture's size and flags for the benchmark context.
std::string bench_describe(const Bitmap *bitmap);
