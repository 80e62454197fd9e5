// Run tables: how rows are cut into opaque, transparent and mixed runs, the
// search for the run under a column, and blits along the runs giving exactly
// the bytes of the pixel-by-pixel reference, with synthetic and real pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_memory.h"
#include "base/base_str.h"
#include "gfx/blit.h"
#include "gfx/blit_kernels.h"
#include "gfx/picture.h"
#include "gfx/picture_runs.h"
#include "tests/unit/blend_cases.h"
#include "tests/unit/kernel_exactness.h"

namespace {

// Row y's runs as "O0 M10 T13 |40": kind and first column of each, then the width.
std::string describe_row(const PixelRuns *runs, i32 y)
{
    std::string text;
    const char kinds[] = "OTM";
    for (u32 i = runs->row_start[y]; i + 1 < runs->row_start[y + 1]; i++) {
        u32 entry = runs->entries[i];
        text += kinds[pixel_run_kind(entry)] + std::to_string(pixel_run_column(entry)) + " ";
    }
    return text + "|" + std::to_string(pixel_run_column(runs->entries[runs->row_start[y + 1] - 1]));
}

// A row from stretches of (count, alpha).
std::vector<u32> row_of(std::initializer_list<std::pair<i32, u32>> stretches)
{
    std::vector<u32> row;
    for (auto [count, alpha] : stretches) {
        for (i32 i = 0; i < count; i++) row.push_back(pixel((u32)row.size(), 7, 9, alpha));
    }
    return row;
}

TEST(RunTables, RowsAreCutByAlpha)
{
    const struct {
        const char *what;
        std::vector<u32> row;
        const char *runs;
    } cases[] = {
        {"opaque", row_of({{20, 255}}), "O0 |20"},
        {"transparent", row_of({{20, 0}}), "T0 |20"},
        {"every kind, short plain stretches joining the mixed ones",
         row_of({{10, 255}, {3, 128}, {20, 0}, {5, 255}, {2, 0}, {12, 255}}), "O0 M10 T13 M33 O40 |52"},
        {"a short stretch at the start", row_of({{7, 0}, {9, 255}}), "M0 O7 |16"},
        {"a row too narrow for plain runs", row_of({{3, 255}}), "M0 |3"},
        {"alternating pixels",
         row_of({{1, 255}, {1, 0}, {1, 255}, {1, 0}, {1, 255}, {1, 0}, {1, 255}, {1, 0}, {1, 255}}), "M0 |9"},
        {"alpha 1 and 254 are mixed", row_of({{8, 255}, {1, 254}, {8, 0}, {1, 1}, {8, 255}}),
         "O0 M8 T9 M17 O18 |26"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PixelRuns *runs = make_pixel_runs(c.row.data(), (i32)c.row.size(), 1);
        ASSERT_NE(runs, nullptr);
        EXPECT_EQ(describe_row(runs, 0), c.runs);
        os_free(runs);
    }

    // Rows are kept apart: the second row starts its own runs at column 0.
    std::vector<u32> two_rows = row_of({{10, 255}, {10, 0}, {10, 0}, {10, 255}});
    PixelRuns *runs = make_pixel_runs(two_rows.data(), 20, 2);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(describe_row(runs, 0), "O0 T10 |20");
    EXPECT_EQ(describe_row(runs, 1), "T0 O10 |20");
    os_free(runs);
}

// Pictures of random stretches of every kind, long and short, with colours
// that differ from pixel to pixel.
std::vector<u32> scrambled_picture(i32 width, i32 height, u32 seed)
{
    Scramble scramble;
    scramble.state = seed;
    const u32 alphas[] = {255, 0, 1, 127, 128, 200, 254};
    std::vector<u32> pixels;
    while ((i32)pixels.size() < width * height) {
        u32 length = 1 + scramble.next() % 24;
        u32 alpha = alphas[scramble.next() % 7];
        bool varied = scramble.next() % 3 == 0; // a mixed stretch of any alphas
        for (u32 i = 0; i < length && (i32)pixels.size() < width * height; i++) {
            u32 a = varied ? scramble.next() % 256 : alpha;
            pixels.push_back((scramble.next() & 0x00FFFFFFu) | a << 24);
        }
    }
    return pixels;
}

TEST(RunTables, EveryColumnFindsTheRunHoldingIt)
{
    const i32 width = 300, height = 4;
    std::vector<u32> pixels = scrambled_picture(width, height, 12345);
    PixelRuns *runs = make_pixel_runs(pixels.data(), width, height);
    ASSERT_NE(runs, nullptr);
    for (i32 y = 0; y < height; y++) {
        for (i32 x = 0; x < width; x++) {
            const u32 *run = pixel_run_at(runs, y, x);
            ASSERT_LE(pixel_run_column(run[0]), x) << "row " << y << ", column " << x;
            ASSERT_GT(pixel_run_column(run[1]), x) << "row " << y << ", column " << x;
            u32 alpha = pixels[(size_t)(y * width + x)] >> 24;
            u32 kind = pixel_run_kind(run[0]);
            if (kind == PIXEL_RUN_OPAQUE) {
                ASSERT_EQ(alpha, 255u) << "row " << y << ", column " << x;
            } else if (kind == PIXEL_RUN_TRANSPARENT) {
                ASSERT_EQ(alpha, 0u) << "row " << y << ", column " << x;
            }
        }
    }
    os_free(runs);
}

TEST(RunTables, OpaqueStretchesHoldOnlyOpaqueRows)
{
    // Soft corners in the first and last two rows, opaque between; the second
    // half of the columns is opaque in every row.
    const i32 width = 100, height = 12;
    std::vector<u32> pixels((size_t)(width * height), pixel(1, 2, 3, 255));
    for (i32 y : {0, 1, 10, 11}) {
        for (i32 x : {0, 1, 2, 37, 49}) pixels[(size_t)(y * width + x)] = pixel(1, 2, 3, 90);
    }
    PixelRuns *runs = make_pixel_runs(pixels.data(), width, height);
    ASSERT_NE(runs, nullptr);
    const struct {
        i32 y, x, end, rows;
    } cases[] = {
        {0, 0, 100, 0},  {1, 0, 100, 0},  {2, 0, 100, 8}, {5, 3, 30, 5},
        {9, 0, 100, 1},  {10, 0, 100, 0}, {0, 64, 100, 12}, {7, 64, 100, 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pixel_runs_opaque_rows(runs, c.y, c.x, c.end), c.rows)
            << "row " << c.y << ", columns " << c.x << " to " << c.end;
    }
    os_free(runs);
}

// The ways of drawing that consult runs: cut-out, blend and faded blend.
struct RunVariant {
    const char *what;
    u8 flags;
    f32 factor;
};
const RunVariant RUN_VARIANTS[] = {
    {"cut-out", BITMAP_HAS_TRANSPARENCY, 1.0f},
    {"blend", BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY, 1.0f},
    {"faded", BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY, 0.4f},
};

// Destination pixels: opaque, empty and translucent, scattered; or, with
// mostly_opaque, opaque ones with one of the others here and there.
std::vector<u32> scrambled_destination(i32 count, bool mostly_opaque)
{
    Scramble scramble;
    const u32 alphas[] = {255, 255, 255, 0, 0, 1, 128, 254};
    std::vector<u32> pixels((size_t)count);
    for (u32 &p : pixels) {
        u32 colour = scramble.next() & 0x00FFFFFFu;
        bool opaque = mostly_opaque && scramble.next() % 16 != 0;
        p = colour | (opaque ? 255 : alphas[scramble.next() % 8]) << 24;
    }
    return pixels;
}

// Draws source with and without its runs by every kernel set, at the given
// rectangles and positions, and returns the first difference from the scalar
// reference without runs.
std::string compare_run_blits(const Bitmap &source, const std::vector<Rect> &rects, i32 destination_width,
                              i32 destination_height)
{
    const BlitKernels *sets[8];
    i32 set_count = blit_kernels_supported(sets, 8);
    Bitmap without_runs = source;
    without_runs.runs = nullptr;
    for (bool mostly_opaque : {false, true}) {
        std::vector<u32> start = scrambled_destination(destination_width * destination_height, mostly_opaque);
        const char *over = mostly_opaque ? " over mostly opaque pixels" : " over scattered pixels";
        for (const RunVariant &variant : RUN_VARIANTS) {
            Bitmap with_runs = source;
            with_runs.flags = without_runs.flags = variant.flags;
            for (const Rect &rect : rects) {
                // Positions that clip on the left, lie inside, and clip on the right.
                const i32 positions[][2] = {{-3, 1}, {2, -2}, {destination_width - rect.w + 5, 3}};
                for (const auto &position : positions) {
                    std::vector<u32> expected = start;
                    Bitmap reference = {destination_width, destination_height, expected.data(), 0, 0};
                    blit_alpha_with(&BLIT_KERNELS_SCALAR, &reference, &without_runs, rect, position[0], position[1],
                                    variant.factor);
                    for (i32 s = 0; s < set_count; s++) {
                        for (const Bitmap *drawn : {&with_runs, &without_runs}) {
                            std::vector<u32> actual = start;
                            Bitmap destination = {destination_width, destination_height, actual.data(), 0, 0};
                            blit_alpha_with(sets[s], &destination, drawn, rect, position[0], position[1],
                                            variant.factor);
                            if (actual == expected) continue;
                            return std::string(variant.what) + over + " with " + sets[s]->name +
                                   (drawn->runs ? " along runs" : " without runs") + ", rectangle at " +
                                   std::to_string(rect.x) + ", " + std::to_string(rect.y) + " size " +
                                   std::to_string(rect.w) + " x " + std::to_string(rect.h) + ", position " +
                                   std::to_string(position[0]) + ", " + std::to_string(position[1]);
                        }
                    }
                }
            }
        }
    }
    return "";
}

TEST(BlitAlongRuns, GivesTheBytesOfThePixelByPixelBlend)
{
    // Rows 3 and 4 opaque, so that blits also meet stretches of opaque rows
    // that begin and end inside them.
    const i32 width = 120, height = 7;
    std::vector<u32> pixels = scrambled_picture(width, height, 777);
    for (i32 i = 3 * width; i < 5 * width; i++) pixels[(size_t)i] |= 0xFF000000u;
    PixelRuns *runs = make_pixel_runs(pixels.data(), width, height);
    ASSERT_NE(runs, nullptr);
    Bitmap source = {width, height, pixels.data(), width * height * 4, 0, runs};
    // Rectangles starting at every column, so that every run is entered at
    // its start, in its middle and at its last pixel, and of every width up
    // to more than a hundred pixels, so that opaque rows of every group count
    // are drawn.
    std::vector<Rect> rects;
    for (i32 x = 0; x < width; x++) rects.push_back(Rect{x, 1, 1 + (x * 13) % 110, 5});
    EXPECT_EQ(compare_run_blits(source, rects, 130, 8), "");
    os_free(runs);
}

TEST(BlitAlongRuns, AMismatchedTableIsIgnored)
{
    std::vector<u32> opaque(16 * 2, pixel(1, 2, 3, 255));
    std::vector<u32> holes(16 * 2, pixel(4, 5, 6, 0));
    PixelRuns *runs = make_pixel_runs(opaque.data(), 16, 2);
    ASSERT_NE(runs, nullptr);
    // A record whose pixels were replaced by a picture of another size keeps
    // the old table: it must not turn the holes into copies.
    Bitmap source = {8, 4, holes.data(), 8 * 4 * 4, BITMAP_HAS_TRANSPARENCY, runs};
    std::vector<u32> pixels(8 * 4, pixel(9, 9, 9, 255));
    Bitmap destination = {8, 4, pixels.data(), 8 * 4 * 4, 0};
    blit(&destination, &source, Rect{0, 0, 8, 4}, 0, 0);
    for (u32 p : pixels) ASSERT_EQ(pixel_text(p), pixel_text(pixel(9, 9, 9, 255)));
    os_free(runs);
}

// The game's own pictures as loaded beside the program: the translucent ones
// get runs, the opaque one none, and every card, the slot marker and the win
// picture draw the same bytes along their runs as pixel by pixel.
TEST(BlitAlongRuns, TheGamesPicturesDrawTheSameBytes)
{
    const struct {
        const char *file;
        i32 columns, rows; // cells, for the atlas
    } pictures[] = {
        {"cards/magic_pre2.png", 14, 4},
        {"slot/magic.png", 1, 1},
        {"win/darkness.png", 1, 1},
        {"background/tile.png", 1, 1},
    };
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.file);
        Str path = program_file_path(Str{(i64)strlen(p.file), (char *)p.file});
        Bitmap picture = {};
        i32 result = load_picture(&picture, path);
        os_free_str(&path);
        ASSERT_EQ(result, PICTURE_OK);
        swap_red_blue(&picture);
        if (picture.flags == 0) {
            EXPECT_EQ(picture.runs, nullptr) << "an opaque picture has no use for runs";
            os_free(picture.pixels);
            continue;
        }
        ASSERT_NE(picture.runs, nullptr);
        std::vector<Rect> cells;
        i32 cell_width = picture.width / p.columns, cell_height = picture.height / p.rows;
        for (i32 row = 0; row < p.rows; row++) {
            for (i32 column = 0; column < p.columns; column++) {
                cells.push_back(Rect{column * cell_width, row * cell_height, cell_width, cell_height});
            }
        }
        EXPECT_EQ(compare_run_blits(picture, cells, cell_width + 8, cell_height + 6), "");
        os_free((void *)picture.runs);
        os_free(picture.pixels);
    }
}

} // namespace
