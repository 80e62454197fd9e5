// Tests of the faces made for a fitted card size: the game's worker draws
// them from the fonts beside the program, as sharp as the picture tool's own
// atlas made at that width (bin/test_cards/<width>/), where resampling the
// 73 x 103 atlas blurs the indices; an atlas that is not the tool's own is
// resampled still.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "base/base_memory.h"
#include "base/base_str.h"
#include "game/assets.h"
#include "game/card_faces.h"
#include "gfx/picture.h"
#include "gfx/picture_scale.h"
#include "os/os.h"

namespace {

// A picture beside the program, in the blits' colour order, as the game loads it.
bool load_program_picture(const std::string &relative, Bitmap *out) {
    Str path = program_file_path(Str{(i64)relative.size(), (char *)relative.c_str()});
    bool loaded = load_picture(out, path) == PICTURE_OK;
    os_free_str(&path);
    if (loaded) swap_red_blue(out);
    return loaded;
}

void free_picture(Bitmap *picture) {
    os_free(picture->pixels);
    os_free((void *)picture->runs);
    *picture = Bitmap{};
}

// The mean over the atlas of |a - b| per channel, the largest of the four channels.
double mean_channel_difference(const Bitmap &a, const Bitmap &b) {
    double sums[4] = {0, 0, 0, 0};
    i64 count = (i64)a.width * a.height;
    for (i64 i = 0; i < count; i++)
        for (int c = 0; c < 4; c++)
            sums[c] += abs((int)((a.pixels[i] >> (8 * c)) & 0xFF) - (int)((b.pixels[i] >> (8 * c)) & 0xFF));
    double most = 0;
    for (double sum : sums) most = sum / (double)count > most ? sum / (double)count : most;
    return most;
}

int brightness(u32 pixel) {
    return (int)((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3;
}

// The indices' edge sharpness: in each card's index corner (the top fifth,
// the left half), the steepest step of brightness between two neighbouring
// pixels, across or down, averaged over the 56 cards. A blurred glyph spreads
// its edge over several pixels and its steepest step falls.
double index_edge_sharpness(const Bitmap &atlas, i32 card_width, i32 card_height) {
    double total = 0;
    for (i32 row = 0; row < 4; row++)
        for (i32 column = 0; column < 14; column++) {
            int steepest = 0;
            for (i32 y = 1; y < card_height / 5; y++)
                for (i32 x = 1; x < card_width / 2; x++) {
                    const u32 *p = atlas.pixels + (i64)(row * card_height + y) * atlas.width + column * card_width + x;
                    int here = brightness(*p);
                    int across = abs(here - brightness(p[-1])), down = abs(here - brightness(p[-atlas.width]));
                    steepest = across > steepest ? across : steepest;
                    steepest = down > steepest ? down : steepest;
                }
            total += steepest;
        }
    return total / 56.0;
}

// The fitted faces of width x height as the board gets them: asked of the
// worker until they are made. False when they do not come within the limit,
// which is far beyond what drawing one atlas takes.
bool fitted_faces(i32 width, i32 height) {
    const u64 limit_us = 120u * 1000 * 1000;
    u64 start = os_get_time_microseconds();
    while (!use_card_faces(width, height)) {
        if (os_get_time_microseconds() - start > limit_us) return false;
        os_sleep_milliseconds(2);
    }
    return true;
}

TEST(CardFaces, FittedFacesAreAsSharpAsTheToolsAtlasOfTheirWidth) {
    Bitmap loaded = {}, marker = {};
    ASSERT_TRUE(load_program_picture("cards/magic_pre2.png", &loaded));
    ASSERT_TRUE(load_program_picture("slot/magic.png", &marker));
    Bitmap *saved_atlas = card_atlas, *saved_marker = slot_picture;
    card_atlas = &loaded;
    slot_picture = &marker;

    // The widths from the legible minimum to a 4K screen's; 191 is 1920 x 1080's.
    const i32 widths[] = {40, 73, 120, 191, 387};
    printf("width  height  mean difference  edge sharpness: tool  game  resampled\n");
    for (i32 width : widths) {
        SCOPED_TRACE(width);
        i32 height = (i32)lround(width * 103.0 / 73.0);
        Bitmap tool = {}, resampled = {};
        ASSERT_TRUE(load_program_picture("test_cards/" + std::to_string(width) + "/cards/magic_pre2.png", &tool));
        ASSERT_EQ(tool.width, width * 14);
        ASSERT_EQ(tool.height, height * 4);
        ASSERT_TRUE(fitted_faces(width, height));
        const Bitmap &game = *card_atlas;
        ASSERT_EQ(game.width, tool.width);
        ASSERT_EQ(game.height, tool.height);
        ASSERT_TRUE(scale_cells(&loaded, 73, 103, 14, 4, width, height, &resampled));

        double difference = mean_channel_difference(game, tool);
        double tool_edges = index_edge_sharpness(tool, width, height);
        double game_edges = index_edge_sharpness(game, width, height);
        double resampled_edges = index_edge_sharpness(resampled, width, height);
        printf("%5d  %6d  %15.3f  %20.1f  %4.1f  %9.1f\n", (int)width, (int)height, difference, tool_edges,
               game_edges, resampled_edges);
        EXPECT_LE(difference, 0.5);
        EXPECT_GE(game_edges, tool_edges * 0.95);
        EXPECT_EQ(game.flags, tool.flags);
        if (width == 73) {
            EXPECT_EQ(memcmp(game.pixels, loaded.pixels, (size_t)loaded.width * loaded.height * 4), 0)
                << "at the atlas's own size the faces are the atlas";
        }
        free_picture(&tool);
        free_scaled_picture(&resampled);
    }
    EXPECT_TRUE(use_loaded_card_faces());
    card_atlas = saved_atlas;
    slot_picture = saved_marker;
    free_picture(&loaded);
    free_picture(&marker);
}

// A player's own atlas in the shipped one's place keeps its look when fitted:
// its faces are resampled from it, not drawn from the fonts.
TEST(CardFaces, AnAtlasOtherThanTheToolsIsResampledWhenFitted) {
    Bitmap own = {}, marker = {}, expected = {};
    ASSERT_TRUE(load_program_picture("cards/magic_pre2.png", &own));
    ASSERT_TRUE(load_program_picture("slot/magic.png", &marker));
    for (i32 y = 2; y < 20; y++) own.pixels[(i64)y * own.width + 10] = 0xFF10A020; // a stroke over the Ace's index
    Bitmap *saved_atlas = card_atlas, *saved_marker = slot_picture;
    card_atlas = &own;
    slot_picture = &marker;
    ASSERT_TRUE(fitted_faces(120, 169));
    ASSERT_TRUE(scale_cells(&own, 73, 103, 14, 4, 120, 169, &expected));
    ASSERT_EQ(card_atlas->width, expected.width);
    ASSERT_EQ(card_atlas->height, expected.height);
    EXPECT_EQ(memcmp(card_atlas->pixels, expected.pixels, (size_t)expected.width * expected.height * 4), 0);
    EXPECT_TRUE(use_loaded_card_faces());
    card_atlas = saved_atlas;
    slot_picture = saved_marker;
    free_scaled_picture(&expected);
    free_picture(&own);
    free_picture(&marker);
}

} // namespace
