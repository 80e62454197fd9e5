// What drawing costs: whole play-state frames, one card on each blit path and
// the background tiling, with the real pictures beside the program.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include "app/frame_loop.h"
#include "base/base_memory.h"
#include "game/assets.h"
#include "game/card_faces.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/states.h"
#include "game/layout.h"
#include "gfx/blit.h"
#include "gfx/picture_scale.h"
#include "tests/bench/bench_game.h"

namespace {

const i32 PARKED_MOUSE = -1000;
const i32 DRAGGED_CARDS = 3;

i32 card_bytes() {
    return card_width * card_height * 4;
}

// Bytes the frame's fills and blits cover, overdraw counted: the tiled client
// area, every slot marker, every card and the dragged run on top. Holes of a
// cut-out copy count as covered too.
i64 frame_bytes() {
    i64 bytes = (i64)bench_window.client_width * bench_window.client_height * 4;
    bytes += (i64)slots.count * card_bytes();
    for (i32 i = 0; i < slots.count; i++) bytes += (i64)slot_at(i)->count * card_bytes();
    bytes += (i64)drag_count * card_bytes();
    return bytes;
}

void draw_frames(benchmark::State &state) {
    for (auto _ : state) {
        bench_draw_frame();
        benchmark::ClobberMemory();
    }
    i64 bytes = frame_bytes();
    state.SetBytesProcessed((i64)state.iterations() * bytes);
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_frame"] = (double)bytes;
}

void BM_frame(benchmark::State &state) {
    bench_size_window((i32)state.range(0), (i32)state.range(1));
    bench_deal_fixed_board();
    bench_put_mouse(PARKED_MOUSE, PARKED_MOUSE);
    draw_frames(state);
}

// The last few cards of the first slot are lifted and held over bare felt
// below the slots, so the frame draws them twice: as ghosts in their slot
// (blended at 0.4) and opaque under the mouse.
void BM_frame_dragging(benchmark::State &state) {
    bench_size_window((i32)state.range(0), (i32)state.range(1));
    bench_deal_fixed_board();
    i32 count = slot_at(0)->count;
    drag_slot = 0;
    drag_card = count > DRAGGED_CARDS ? count - DRAGGED_CARDS : 0;
    drag_count = count - drag_card;
    drag_offset_x = -10;
    drag_offset_y = -10;
    bench_put_mouse(bench_window.client_width / 2, bench_window.client_height - 200);
    draw_frames(state);
    drag_count = 0;
}

// Slots taken away for the run, so the frame is the tiling of the felt alone.
void BM_background_tiling(benchmark::State &state) {
    bench_size_window((i32)state.range(0), (i32)state.range(1));
    bench_put_mouse(PARKED_MOUSE, PARKED_MOUSE);
    i32 saved_slot_count = slots.count;
    slots.count = 0;
    for (auto _ : state) {
        bench_draw_frame();
        benchmark::ClobberMemory();
    }
    slots.count = saved_slot_count;
    i64 pixels = (i64)bench_window.client_width * bench_window.client_height;
    state.SetBytesProcessed((i64)state.iterations() * pixels * 4);
    state.counters["pixels_per_second"] =
        benchmark::Counter((double)state.iterations() * (double)pixels, benchmark::Counter::kIsRate);
}

// One card blitted onto an opaque drawn board, its atlas record given the
// flags that pick the path; factor 1 is blit, below 1 blit_alpha.
void blit_card(benchmark::State &state, u8 flags, f32 factor) {
    bench_size_window(840, 600);
    bench_deal_fixed_board();
    bench_put_mouse(PARKED_MOUSE, PARKED_MOUSE);
    bench_draw_frame();

    Bitmap atlas = *card_atlas;
    atlas.flags = flags;
    Rect cell = {(KING - 1) * card_width, (HEARTS - 1) * card_height, card_width, card_height};
    Bitmap *target = &bench_window.back_buffer;
    for (auto _ : state) {
        if (factor < 1.0f) blit_alpha(target, &atlas, cell, 400, 350, factor);
        else blit(target, &atlas, cell, 400, 350);
        benchmark::ClobberMemory();
    }
    i64 pixels = (i64)card_width * card_height;
    state.SetBytesProcessed((i64)state.iterations() * pixels * 4);
    state.counters["pixels_per_second"] =
        benchmark::Counter((double)state.iterations() * (double)pixels, benchmark::Counter::kIsRate);
}

void BM_blit_card_opaque(benchmark::State &state) { blit_card(state, 0, 1.0f); }
void BM_blit_card_cut_out(benchmark::State &state) { blit_card(state, BITMAP_HAS_TRANSPARENCY, 1.0f); }
void BM_blit_card_blend(benchmark::State &state) { blit_card(state, BITMAP_HAS_TRANSLUCENCY, 1.0f); }
void BM_blit_alpha_card_0_4(benchmark::State &state) { blit_card(state, card_atlas->flags, 0.4f); }

// Making the faces for fitted cards at a client size: the atlas resampled to
// the fitted card, with its run table; the memory is what the copy keeps.
// The fitted faces of a client size, drawn (`drawn`) as the worker makes them
// from the fonts, or resampled from the loaded atlas as it does without them.
void make_fitted_faces(benchmark::State &state, bool drawn) {
    i32 art_width = card_atlas->width / 14, art_height = card_atlas->height / 4;
    FitInput in = {(i32)state.range(0), (i32)state.range(1), 9, 7, 7, art_width, art_height, LEGIBLE_CARD_WIDTH};
    BoardLayout layout = fitted_layout(in);
    i64 bytes = 0;
    for (auto _ : state) {
        Bitmap faces = {};
        bool made = drawn ? make_fitted_atlas(card_atlas, layout.card_width, layout.card_height, &faces)
                          : scale_cells(card_atlas, art_width, art_height, 14, 4, layout.card_width,
                                        layout.card_height, &faces);
        if (!made) {
            state.SkipWithError("the faces could not be made");
            return;
        }
        bytes = (i64)os_alloc_size(faces.pixels) + (faces.runs ? (i64)os_alloc_size((void *)faces.runs) : 0);
        free_scaled_picture(&faces);
    }
    state.counters["card_width"] = layout.card_width;
    state.counters["card_height"] = layout.card_height;
    state.counters["megabytes"] = (double)bytes / (1024.0 * 1024.0);
}

void BM_make_fitted_faces(benchmark::State &state) {
    make_fitted_faces(state, true);
}

void BM_resample_fitted_faces(benchmark::State &state) {
    make_fitted_faces(state, false);
}

BENCHMARK(BM_frame)->Args({840, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_dragging)->Args({840, 600})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_background_tiling)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_blit_card_opaque);
BENCHMARK(BM_blit_card_cut_out);
BENCHMARK(BM_blit_card_blend);
BENCHMARK(BM_blit_alpha_card_0_4);
BENCHMARK(BM_make_fitted_faces)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_resample_fitted_faces)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (!bench_set_up_game(default_rules)) {
        fprintf(stderr, "drawing_benchmarks: the pictures beside the program could not be loaded\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("card atlas", bench_describe(card_atlas));
    benchmark::AddCustomContext("background tile", bench_describe(background_picture));
    benchmark::AddCustomContext("slot marker", bench_describe(slot_picture));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    os_free_back_buffer(&bench_window);
    return 0;
}
