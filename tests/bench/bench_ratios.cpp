// The ratio table: every drawing path of the game timed in one process beside
// its anchor (memcpy of the same rows, pixman's SRC and OVER on the same
// pixels, the scalar reference kernels without run tables, a bare
// shared-memory put of the same size) in one process, in several passes, then
// printed as the median over the passes of each path-to-anchor ratio. Two
// lines show what bounds the faded card: its integer mix alone, and its
// memory traffic alone.
// Presentation is measured only when an X display can be reached.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <pixman.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/assets.h"
#include "game/cards.h"
#include "game/rules.h"
#include "game/states.h"
#include "gfx/blit.h"
#include "gfx/blit_kernels.h"
#include "gfx/picture_runs.h"
#include "tests/bench/bench_game.h"

// NOTE: Xlib names its window id `Window`, which is our window record.
#define Window X11Window
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#undef Window

namespace {

const i32 PARKED_MOUSE = -1000;
const i32 BOARD_WIDTH = 840, BOARD_HEIGHT = 600;
const i32 CARD_X = 400, CARD_Y = 350;
const i32 FRAME_WIDTH = 1920, FRAME_HEIGHT = 1080;
const int DEFAULT_PASSES = 5;

// --- what is drawn --------------------------------------------------------------

// The drawn 840 x 600 board, the King of Hearts cell and an 840 x 600 picture
// whose every pixel is translucent, each with pixman's view of the same pixels.
struct Scene {
    Bitmap card_source;          // the atlas as loaded, runs included
    Bitmap card_source_bare;     // the same pixels without runs
    std::vector<u32> opaque_card_pixels;
    Bitmap card_opaque;          // the atlas with every alpha 255, runs included
    Rect card_cell;
    Bitmap screen_source;        // the translucent picture, runs included
    Bitmap screen_source_bare;
    std::vector<u32> screen_pixels;
    std::vector<u32> frame_copy; // a 1920 x 1080 buffer to memcpy into
    pixman_image_t *board_image, *atlas_image, *screen_image;
    pixman_image_t *faded_mask; // one alpha of 0.4 everywhere
};
Scene scene;

Bitmap *board()
{
    return &bench_window.back_buffer;
}

void redraw_board()
{
    bench_size_window(BOARD_WIDTH, BOARD_HEIGHT);
    bench_deal_fixed_board();
    bench_put_mouse(PARKED_MOUSE, PARKED_MOUSE);
    bench_draw_frame();
}

pixman_image_t *pixman_view(const Bitmap *bitmap)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, bitmap->width, bitmap->height, bitmap->pixels,
                                    bitmap->width * 4);
}

void make_scene()
{
    scene.card_source = *card_atlas;
    scene.card_source_bare = scene.card_source;
    scene.card_source_bare.runs = nullptr;
    const Bitmap &atlas = scene.card_source;
    scene.opaque_card_pixels.assign(atlas.pixels, atlas.pixels + (size_t)atlas.width * atlas.height);
    for (u32 &p : scene.opaque_card_pixels) p |= 0xFF000000u;
    u32 *opaque_pixels = scene.opaque_card_pixels.data();
    scene.card_opaque = Bitmap{atlas.width, atlas.height, opaque_pixels, atlas.width * atlas.height * 4, 0,
                               make_pixel_runs(opaque_pixels, atlas.width, atlas.height)};
    scene.card_cell = Rect{(KING - 1) * card_width, (HEARTS - 1) * card_height, card_width, card_height};

    // Colours and alphas from a fixed scramble; alpha 1 to 254 everywhere.
    scene.screen_pixels.resize((size_t)BOARD_WIDTH * BOARD_HEIGHT);
    u32 state = 0x2545F491u;
    for (u32 &p : scene.screen_pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p = (state & 0x00FFFFFFu) | (1 + (state >> 24) % 254) << 24;
    }
    u32 *pixels = scene.screen_pixels.data();
    scene.screen_source = Bitmap{BOARD_WIDTH, BOARD_HEIGHT, pixels, BOARD_WIDTH * BOARD_HEIGHT * 4,
                                 BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY,
                                 make_pixel_runs(pixels, BOARD_WIDTH, BOARD_HEIGHT)};
    scene.screen_source_bare = scene.screen_source;
    scene.screen_source_bare.runs = nullptr;
    scene.frame_copy.resize((size_t)FRAME_WIDTH * FRAME_HEIGHT);

    redraw_board();
    scene.board_image = pixman_view(board());
    scene.atlas_image = pixman_view(&scene.card_source);
    scene.screen_image = pixman_view(&scene.screen_source);
    pixman_color_t faded = {0, 0, 0, (uint16_t)(0.4 * 0xFFFF)};
    scene.faded_mask = pixman_image_create_solid_fill(&faded);
}

void memcpy_rows(Bitmap *to, i32 x, i32 y, const Bitmap *from, Rect rect)
{
    for (i32 j = 0; j < rect.h; j++) {
        memcpy(to->pixels + (i64)(y + j) * to->width + x, from->pixels + (i64)(rect.y + j) * from->width + rect.x,
               (size_t)rect.w * 4);
    }
}

// --- the measured paths -----------------------------------------------------------

typedef void (*Draw)();

void card_memcpy() { memcpy_rows(board(), CARD_X, CARD_Y, &scene.card_source, scene.card_cell); }

void card_with_flags(u8 flags, const BlitKernels *kernels, bool runs, f32 factor)
{
    Bitmap source = runs ? scene.card_source : scene.card_source_bare;
    source.flags = flags;
    blit_alpha_with(kernels, board(), &source, scene.card_cell, CARD_X, CARD_Y, factor);
}

void card_copy() { card_with_flags(0, blit_kernels(), true, 1.0f); }
void card_cut_out() { card_with_flags(BITMAP_HAS_TRANSPARENCY, blit_kernels(), true, 1.0f); }
void card_blend() { blit(board(), &scene.card_source, scene.card_cell, CARD_X, CARD_Y); }
void card_blend_scalar() { card_with_flags(card_atlas->flags, &BLIT_KERNELS_SCALAR, false, 1.0f); }
void card_faded() { blit_alpha(board(), &scene.card_source, scene.card_cell, CARD_X, CARD_Y, 0.4f); }
void card_faded_scalar() { card_with_flags(card_atlas->flags, &BLIT_KERNELS_SCALAR, false, 0.4f); }

// Row j of the card's cell, and of the board where the card is drawn.
const u32 *card_row(i32 j)
{
    return scene.card_source.pixels + (i64)(scene.card_cell.y + j) * scene.card_source.width + scene.card_cell.x;
}
u32 *board_row(i32 j)
{
    return board()->pixels + (i64)(CARD_Y + j) * board()->width + CARD_X;
}

// What bounds the faded card. The card made opaque and faded: every row
// through the integer mix, without the float blend of the rounded corners.
void card_faded_as_opaque() { blit_alpha(board(), &scene.card_opaque, scene.card_cell, CARD_X, CARD_Y, 0.4f); }

// And every pixel of the card read with the board's beneath it and their
// average written back, eight at a time as the AVX2 kernels go: the faded
// card's memory traffic without its arithmetic. Registered only where the
// processor has AVX2.
__attribute__((target("avx2"))) void card_average()
{
    Rect c = scene.card_cell;
    for (i32 j = 0; j < c.h; j++) {
        u32 *to = board_row(j);
        const u32 *from = card_row(j);
        // The last eight pixels as one group that may overlap the one before,
        // loaded before anything is stored, as the kernels do.
        i32 last = c.w - 8;
        __m256i last_group = _mm256_avg_epu8(_mm256_loadu_si256((const __m256i *)(from + last)),
                                             _mm256_loadu_si256((const __m256i *)(to + last)));
        for (i32 i = 0; i < last; i += 8) {
            __m256i s = _mm256_loadu_si256((const __m256i *)(from + i));
            __m256i d = _mm256_loadu_si256((const __m256i *)(to + i));
            _mm256_storeu_si256((__m256i *)(to + i), _mm256_avg_epu8(s, d));
        }
        _mm256_storeu_si256((__m256i *)(to + last), last_group);
    }
}

void card_pixman(pixman_op_t op)
{
    Rect c = scene.card_cell;
    pixman_image_composite32(op, scene.atlas_image, nullptr, scene.board_image, c.x, c.y, 0, 0, CARD_X, CARD_Y, c.w,
                             c.h);
}
void card_pixman_src() { card_pixman(PIXMAN_OP_SRC); }
void card_pixman_over() { card_pixman(PIXMAN_OP_OVER); }

// OVER through a solid mask of alpha 0.4: pixman's own faded card.
void card_pixman_over_faded()
{
    Rect c = scene.card_cell;
    pixman_image_composite32(PIXMAN_OP_OVER, scene.atlas_image, scene.faded_mask, scene.board_image, c.x, c.y, 0, 0,
                             CARD_X, CARD_Y, c.w, c.h);
}

const Rect SCREEN = {0, 0, BOARD_WIDTH, BOARD_HEIGHT};
void screen_memcpy() { memcpy_rows(board(), 0, 0, &scene.screen_source, SCREEN); }

void screen_with_flags(u8 flags, const BlitKernels *kernels, bool runs)
{
    Bitmap source = runs ? scene.screen_source : scene.screen_source_bare;
    source.flags = flags;
    blit_alpha_with(kernels, board(), &source, SCREEN, 0, 0, 1.0f);
}
void screen_cut_out() { screen_with_flags(BITMAP_HAS_TRANSPARENCY, blit_kernels(), true); }
void screen_cut_out_scalar() { screen_with_flags(BITMAP_HAS_TRANSPARENCY, &BLIT_KERNELS_SCALAR, false); }
void screen_blend() { blit(board(), &scene.screen_source, SCREEN, 0, 0); }
void screen_blend_scalar() { screen_with_flags(scene.screen_source.flags, &BLIT_KERNELS_SCALAR, false); }
void screen_pixman_over()
{
    pixman_image_composite32(PIXMAN_OP_OVER, scene.screen_image, nullptr, scene.board_image, 0, 0, 0, 0, 0, 0,
                             BOARD_WIDTH, BOARD_HEIGHT);
}

// Each blended pass leaves the board a little different, so the opaque board
// is drawn again before every run of one of them.
void time_on_board(benchmark::State &state, Draw draw)
{
    redraw_board();
    pixman_image_unref(scene.board_image);
    scene.board_image = pixman_view(board());
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
}

// --- whole frames -------------------------------------------------------------------

// The maximal board: four suits of 32 sets over 32 dealt and 32 empty slots.
RulesConfig maximal_rules()
{
    RulesConfig maximal = default_rules;
    maximal.clubs_stacks = maximal.spades_stacks = maximal.hearts_stacks = maximal.diamonds_stacks = 32;
    maximal.filled_slots = 32;
    maximal.empty_slots = 32;
    return maximal;
}

void time_frames(benchmark::State &state, const RulesConfig &frame_rules)
{
    RulesConfig saved = rules;
    rules = frame_rules;
    make_slots();
    bench_size_window(FRAME_WIDTH, FRAME_HEIGHT);
    bench_deal_fixed_board();
    bench_put_mouse(PARKED_MOUSE, PARKED_MOUSE);
    for (auto _ : state) {
        bench_draw_frame();
        benchmark::ClobberMemory();
    }
    rules = saved;
    make_slots();
    redraw_board();
}

void BM_frame(benchmark::State &state) { time_frames(state, default_rules); }
void BM_frame_maximal(benchmark::State &state) { time_frames(state, maximal_rules()); }

void BM_frame_memcpy(benchmark::State &state)
{
    bench_size_window(FRAME_WIDTH, FRAME_HEIGHT);
    for (auto _ : state) {
        memcpy(scene.frame_copy.data(), board()->pixels, (size_t)FRAME_WIDTH * FRAME_HEIGHT * 4);
        benchmark::ClobberMemory();
    }
    redraw_board();
}

// --- presentation ----------------------------------------------------------------

// A real window of 1920 x 1080 presented through the backend, and the bare
// shared-memory put of the same size on a connection of our own.
struct Presentation {
    Window *window;
    Display *display;
    GC gc;
    XImage *image;
    XShmSegmentInfo segment;
};
Presentation presentation;

bool open_presentation()
{
    if (!getenv("DISPLAY")) return false;
    presentation.window = os_open_window(FRAME_WIDTH, FRAME_HEIGHT, STR_LIT("drawing_ratios"), WINDOW_BACK_BUFFER);
    if (!presentation.window) return false;
    for (int i = 0; i < 50; i++) {
        while (os_pump_messages()) {
        }
        os_sleep_milliseconds(10);
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display || !XShmQueryExtension(display)) return false;
    int screen = DefaultScreen(display);
    XShmSegmentInfo &segment = presentation.segment;
    XImage *image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                    ZPixmap, nullptr, &segment, FRAME_WIDTH, FRAME_HEIGHT);
    if (!image) return false;
    segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * FRAME_HEIGHT, IPC_CREAT | 0600);
    if (segment.shmid < 0) return false;
    segment.shmaddr = image->data = (char *)shmat(segment.shmid, nullptr, 0);
    segment.readOnly = False;
    bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) return false;
    memset(image->data, 0x40, (size_t)image->bytes_per_line * FRAME_HEIGHT);
    presentation.display = display;
    presentation.image = image;
    presentation.gc = XCreateGC(display, (X11Window)(uintptr_t)presentation.window->handle, 0, nullptr);
    return true;
}

void BM_present(benchmark::State &state)
{
    Window *window = presentation.window;
    memset(window->back_buffer.pixels, 0x40, (size_t)window->back_buffer.width * window->back_buffer.height * 4);
    for (auto _ : state) os_present(window);
}

void BM_shm_put(benchmark::State &state)
{
    X11Window target = (X11Window)(uintptr_t)presentation.window->handle;
    for (auto _ : state) {
        XShmPutImage(presentation.display, target, presentation.gc, presentation.image, 0, 0, 0, 0, FRAME_WIDTH,
                     FRAME_HEIGHT, False);
        XSync(presentation.display, False);
    }
}

// --- the table ------------------------------------------------------------------------

struct Ratio {
    const char *figure;
    const char *path, *anchor;
    f64 goal; // 0 when the line is for information
};

const Ratio RATIOS[] = {
    {"card, opaque copy / memcpy of the same rows", "card_copy", "card_memcpy", 1.05},
    {"card, opaque copy / pixman SRC of the same card", "card_copy", "card_pixman_src", 0},
    {"card, cut-out / memcpy", "card_cut_out", "card_memcpy", 1.1},
    {"full screen, cut-out / memcpy", "screen_cut_out", "screen_memcpy", 1.1},
    {"card, exact blend / pixman OVER of the same card", "card_blend", "card_pixman_over", 1.0},
    {"full screen translucent, exact blend / pixman OVER", "screen_blend", "screen_pixman_over", 2.5},
    {"card, blit with alpha 0.4 / the card's blend", "card_faded", "card_blend", 1.1},
    {"card, blit with alpha 0.4 / pixman OVER of the card through a 0.4 mask", "card_faded", "card_pixman_over_faded",
     0},
    {"whole frame at 1920x1080 (tiles, slots, 52 cards) / memcpy of the frame", "frame", "frame_memcpy", 2.0},
    {"maximal board at 1920x1080 (4 suits x 32 sets, 32 + 32 slots) / memcpy of the frame", "frame_maximal",
     "frame_memcpy", 0},
    {"presenting 1920x1080 / a bare XShmPutImage + XSync of the same size", "present", "shm_put", 1.1},
    {"card, exact blend / scalar reference without runs", "card_blend", "card_blend_scalar", 0},
    {"card, blit with alpha 0.4 / scalar reference", "card_faded", "card_faded_scalar", 0},
    {"full screen, cut-out / scalar reference", "screen_cut_out", "screen_cut_out_scalar", 0},
    {"full screen translucent, exact blend / scalar reference", "screen_blend", "screen_blend_scalar", 0},
    {"card, blit with alpha 0.4 of the card made opaque (the integer mix alone) / the card's blend",
     "card_faded_as_opaque", "card_blend", 0},
    {"card, each pixel averaged with the board's and written back (no multiplies) / memcpy", "card_average",
     "card_memcpy", 0},
};

// Keeps each benchmark's time of every pass; the console report is shown for
// the first pass only.
class TimeCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<f64>> times;
    bool quiet = false;
    bool ReportContext(const Context &context) override { return quiet || ConsoleReporter::ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            }
        }
        if (!quiet) ConsoleReporter::ReportRuns(runs);
    }
};

f64 median(std::vector<f64> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each pass gives one ratio of a path to its anchor, timed one right after
// the other; the table shows the median over the passes, which a burst of
// load on the machine during one pass does not move.
void print_ratios(const TimeCollector &collector, int passes)
{
    printf("\nMedians over %d passes of each path's time over its anchor's (kernels: %s)\n\n", passes,
           blit_kernels()->name);
    printf("| figure | ratio | goal |\n|---|---|---|\n");
    for (const Ratio &ratio : RATIOS) {
        auto path = collector.times.find(ratio.path), anchor = collector.times.find(ratio.anchor);
        if (path == collector.times.end() || anchor == collector.times.end()) continue;
        std::vector<f64> ratios;
        for (size_t i = 0; i < path->second.size() && i < anchor->second.size(); i++) {
            ratios.push_back(path->second[i] / anchor->second[i]);
        }
        f64 value = median(ratios);
        char goal[32] = "";
        if (ratio.goal > 0) {
            snprintf(goal, sizeof goal, "<= %.2fx%s", ratio.goal, value <= ratio.goal ? "" : " (missed)");
        }
        printf("| %s | %.2fx | %s |\n", ratio.figure, value, goal);
    }
}

void register_draw(const char *name, Draw draw)
{
    benchmark::RegisterBenchmark(name, [draw](benchmark::State &state) { time_on_board(state, draw); })
        ->UseRealTime();
}

// In the order they run: each anchor next to the paths measured against it.
void register_all(bool with_presentation)
{
    register_draw("card_memcpy", card_memcpy);
    register_draw("card_copy", card_copy);
    register_draw("card_cut_out", card_cut_out);
    if (__builtin_cpu_supports("avx2")) register_draw("card_average", card_average);
    register_draw("card_pixman_src", card_pixman_src);
    register_draw("card_pixman_over", card_pixman_over);
    register_draw("card_blend", card_blend);
    register_draw("card_faded", card_faded);
    register_draw("card_faded_as_opaque", card_faded_as_opaque);
    register_draw("card_pixman_over_faded", card_pixman_over_faded);
    register_draw("card_blend_scalar", card_blend_scalar);
    register_draw("card_faded_scalar", card_faded_scalar);
    register_draw("screen_memcpy", screen_memcpy);
    register_draw("screen_cut_out", screen_cut_out);
    register_draw("screen_cut_out_scalar", screen_cut_out_scalar);
    register_draw("screen_pixman_over", screen_pixman_over);
    register_draw("screen_blend", screen_blend);
    register_draw("screen_blend_scalar", screen_blend_scalar);
    benchmark::RegisterBenchmark("frame_memcpy", BM_frame_memcpy)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame", BM_frame)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame_maximal", BM_frame_maximal)->UseRealTime()->Unit(benchmark::kMicrosecond);
    if (with_presentation) {
        benchmark::RegisterBenchmark("shm_put", BM_shm_put)->UseRealTime()->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("present", BM_present)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
}

// Takes "--passes=N" off the command line; the rest is Google Benchmark's.
int take_passes(int *argc, char **argv)
{
    int passes = DEFAULT_PASSES;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strncmp(argv[i], "--passes=", 9) == 0) passes = atoi(argv[i] + 9) > 0 ? atoi(argv[i] + 9) : 1;
        else argv[kept++] = argv[i];
    }
    *argc = kept;
    return passes;
}

} // namespace

int main(int argc, char **argv)
{
    if (!bench_set_up_game(default_rules)) {
        fprintf(stderr, "drawing_ratios: the pictures beside the program could not be loaded\n");
        return 1;
    }
    make_scene();
    bool with_presentation = open_presentation();
    if (!with_presentation) fprintf(stderr, "drawing_ratios: no X display with shared memory, presentation left out\n");

    int passes = take_passes(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("blit kernels", blit_kernels()->name);
    benchmark::AddCustomContext("card atlas", bench_describe(card_atlas));
    register_all(with_presentation);
    TimeCollector collector;
    for (int pass = 0; pass < passes; pass++) {
        benchmark::RunSpecifiedBenchmarks(&collector);
        collector.quiet = true;
    }
    print_ratios(collector, passes);
    benchmark::Shutdown();
    return 0;
}
