// Tests of the board's layout with and without fitting, and of the cell-by-cell
// resampling that makes the faces for a fitted card size.
#include <gtest/gtest.h>

#include <vector>

#include "game/layout.h"
#include "game/states.h"
#include "gfx/picture_scale.h"

namespace {

// Nine slots, 73 x 103 atlas cards and a deal whose longest slot has seven cards. longest_now is a
// separate value because a slot that grows in play changes the step, not the card size: at 600 x
// 400 the cards stay 57 wide for 7, 20 and 60 cards.
FitInput fit_input(i32 width, i32 height, i32 longest_now = 7) {
    return FitInput{width, height, 9, 7, longest_now, 73, 103, LEGIBLE_CARD_WIDTH};
}

TEST(Layout, NaturalIsTheAtlasCardAQuarterStepAndTheSpreadGap) {
    BoardLayout layout = natural_layout(840, 9, 73, 103);
    EXPECT_EQ(layout.card_width, 73);
    EXPECT_EQ(layout.card_height, 103);
    // 103 / 4 is 25.75, cut to 25.
    EXPECT_EQ(layout.step, 25);
    EXPECT_EQ(layout.gap, 17);
    // Nine cards of 73 take 657 pixels, more than the whole window, so the gap has to be negative.
    EXPECT_LT(natural_layout(600, 9, 73, 103).gap, 0) << "a narrow window overlaps the slots as before";
}

TEST(Layout, FittedCardsAreTheLargestWithWhichTheBoardFits) {
    // The height is the width times 103 / 73 to the nearest pixel: 102 gives 143.9, so 144. The
    // step is a quarter of the height, rounded down, until a long slot needs less: 20 cards of
    // height 80 take 19 * 14 + 80 = 346 pixels. With 60 cards the step stops at 80 / 8 = 10, and
    // the slot runs past the bottom of the window.
    const struct {
        i32 width, height, longest_now;
        i32 card_width, card_height, step, gap;
    } cases[] = {
        {600, 400, 7, 57, 80, 20, 5},        // held by the width
        {840, 600, 7, 81, 114, 28, 8},
        {1920, 1080, 7, 191, 269, 67, 20},
        {3840, 2160, 7, 387, 546, 136, 39},
        {1920, 400, 7, 102, 144, 36, 120},   // held by the height: the deal's 7 cards fit down
        {600, 400, 20, 57, 80, 14, 5},       // a long slot closes its steps up
        {600, 400, 60, 57, 80, 10, 5},       // but no closer than an eighth of a card
        {300, 300, 7, 40, 56, 14, -12},       // the legible minimum; the slots overlap below it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " longest " << c.longest_now);
        BoardLayout layout = fitted_layout(fit_input(c.width, c.height, c.longest_now));
        EXPECT_EQ(layout.card_width, c.card_width);
        EXPECT_EQ(layout.card_height, c.card_height);
        EXPECT_EQ(layout.step, c.step);
        EXPECT_EQ(layout.gap, c.gap);
    }
}

TEST(Layout, EveryFittedBoardLiesInsideTheClientWithGapsBetweenSlots) {
    // The sweep starts at 480 because a much narrower window, such as 300, holds the card at the
    // legible minimum and makes the gap negative.
    for (i32 width = 480; width <= 4000; width += 97) {
        for (i32 height = 300; height <= 2400; height += 131) {
            // Thirteen cards at an eighth of a card take 12 / 8 + 1 = 2.5 card heights, the same
            // as the deal's seven at a quarter, 6 / 4 + 1. A longer slot could overflow a window
            // whose height decides the card size.
            for (i32 longest : {1, 7, 13}) {
                BoardLayout l = fitted_layout(fit_input(width, height, longest));
                SCOPED_TRACE(testing::Message() << width << "x" << height << " longest " << longest);
                ASSERT_GT(l.gap, 0);
                ASSERT_LE(board_margin_left + 9 * l.card_width + 8 * l.gap, width - board_margin_left);
                // Cards overlap downwards, so a slot is one step for each card but the last, plus
                // one whole card.
                ASSERT_LE(board_margin_top + (longest > 0 ? longest - 1 : 0) * l.step + l.card_height,
                          height - board_margin_top);
                // The card keeps the atlas's proportions to the pixel.
                ASSERT_LE(std::abs(l.card_height * 73 - l.card_width * 103), 73);
            }
        }
    }
}

TEST(Layout, TheLegibleMinimumAndThePanelTextFollowTheScreensDensityOnlyWhenFitting) {
    FitInput in = fit_input(300, 300);
    // 96 is the density at which sizes stay as they are, so 192 doubles the minimum of 40 to the
    // 80 expected below.
    in.minimum_width = scale_for_density(LEGIBLE_CARD_WIDTH, 192);
    EXPECT_EQ(fitted_layout(in).card_width, 80);
    EXPECT_EQ(scale_for_density(20, 96), 20);
    EXPECT_EQ(scale_for_density(20, 144), 30);
    EXPECT_EQ(scale_for_density(LEGIBLE_CARD_WIDTH, 120), 50);
    // fit_cards_on is shared by the whole program, so its value is put back for the tests that run
    // after this one.
    bool saved = fit_cards_on;
    fit_cards_on = false;
    EXPECT_EQ(fitted_screen_pixels(20), 20) << "without fitting nothing follows the density";
    fit_cards_on = saved;
}

// A picture of cells, each one opaque colour, for the resampling tests.
struct Cells {
    std::vector<u32> pixels;
    // Points into pixels, so the vector must not be resized, and a copy of the struct would still
    // refer to the first one's pixels.
    Bitmap bitmap;
};

void make_cells(Cells *cells, i32 cell_w, i32 cell_h, i32 columns, i32 rows) {
    i32 w = cell_w * columns, h = cell_h * rows;
    cells->pixels.resize((size_t)w * h);
    // The column sets red and the row sets green: the cell at column 2, row 1 is 0xFF785A00. The
    // factors 60 and 90 keep both within a byte for up to five columns and three rows.
    for (i32 y = 0; y < h; y++)
        for (i32 x = 0; x < w; x++)
            cells->pixels[(size_t)y * w + x] = 0xFF000000u | (u32)(x / cell_w * 60) << 16 | (u32)(y / cell_h * 90) << 8;
    cells->bitmap = Bitmap{w, h, cells->pixels.data(), w * h * 4, 0};
}

TEST(PictureScale, EachCellKeepsItsOwnColoursAtEverySize) {
    Cells cells;
    make_cells(&cells, 7, 10, 3, 2);
    // Sizes below, at and above the source width of 7. The height is to + 2, so the two directions
    // scale by different factors. A filter that read across a cell's edge would mix in the
    // neighbour's colour and fail the exact comparison.
    for (i32 to : {1, 3, 7, 16, 41}) {
        SCOPED_TRACE(to);
        Bitmap out = {};
        ASSERT_TRUE(scale_cells(&cells.bitmap, 7, 10, 3, 2, to, to + 2, &out));
        ASSERT_EQ(out.width, 3 * to);
        ASSERT_EQ(out.height, 2 * (to + 2));
        EXPECT_EQ(out.flags, 0);
        for (i32 y = 0; y < out.height; y++)
            for (i32 x = 0; x < out.width; x++)
                ASSERT_EQ(out.pixels[(size_t)y * out.width + x],
                          0xFF000000u | (u32)(x / to * 60) << 16 | (u32)(y / (to + 2) * 90) << 8)
                    << x << "," << y;
        free_scaled_picture(&out);
        EXPECT_EQ(out.pixels, nullptr);
    }
}

TEST(PictureScale, SameSizeCopiesAndHalvingAveragesInPremultipliedAlpha) {
    // Columns alternate opaque white and fully transparent red.
    std::vector<u32> pixels(8 * 2);
    // A row has eight pixels, an even number, so odd indexes are odd columns in both rows.
    for (i32 i = 0; i < 16; i++) pixels[(size_t)i] = i % 2 ? 0x00FF0000u : 0xFFFFFFFFu;
    Bitmap source = {8, 2, pixels.data(), 64, BITMAP_HAS_TRANSPARENCY};
    Bitmap same = {};
    ASSERT_TRUE(scale_cells(&source, 8, 2, 1, 1, 8, 2, &same));
    // Only alpha is compared, as the colour of a fully transparent pixel cannot be seen.
    for (i32 i = 0; i < 16; i++)
        EXPECT_EQ(same.pixels[i] >> 24, pixels[(size_t)i] >> 24) << i;
    EXPECT_EQ(same.flags, BITMAP_HAS_TRANSPARENCY);
    EXPECT_NE(same.runs, nullptr);
    free_scaled_picture(&same);

    Bitmap half = {};
    ASSERT_TRUE(scale_cells(&source, 8, 2, 1, 1, 4, 1, &half));
    // Two white and two clear pixels average to an alpha of 127.5. Averaging the colours without
    // weighting them by alpha would give green and blue of about 127 instead of 255, a red fringe
    // around the cards.
    for (i32 x = 0; x < 4; x++) {
        u32 p = half.pixels[x];
        // Half covered, and white: the transparent red adds no colour.
        EXPECT_NEAR((i32)(p >> 24), 128, 2) << x;
        EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << x;
    }
    EXPECT_EQ(half.flags, BITMAP_HAS_TRANSPARENCY | BITMAP_HAS_TRANSLUCENCY);
    free_scaled_picture(&half);
}

TEST(PictureScale, RefusesSizesItCannotMake) {
    Cells cells;
    make_cells(&cells, 4, 4, 2, 2);
    Bitmap out = {};
    // Three columns of 4 need 12 pixels, but the picture is 8 wide.
    EXPECT_FALSE(scale_cells(&cells.bitmap, 4, 4, 3, 2, 8, 8, &out)) << "cells beyond the picture";
    EXPECT_FALSE(scale_cells(&cells.bitmap, 4, 4, 2, 2, 0, 8, &out));
    EXPECT_FALSE(scale_cells(&cells.bitmap, 0, 4, 2, 2, 8, 8, &out));
    EXPECT_FALSE(scale_cells(&cells.bitmap, 4, 4, 2, 2, 20000, 20000, &out)) << "larger than a picture may be";
    // Still null after four refusals, so there is nothing to free.
    EXPECT_EQ(out.pixels, nullptr);
}

} // namespace
