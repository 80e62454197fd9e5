// Tests of the start-up states with the real pictures beside the program, and
// of state_init from program copies that lack some of them.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "app/frame_loop.h"
#include "app/input.h"
#include "game/assets.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/states.h"
#include "os/os.h"
#include "program_copy.h"

namespace {

TEST(States, InitThenSetupWithThePicturesBesideTheProgram) {
    frame_function = state_init;
    u64 before = os_get_time_microseconds();
    ASSERT_EQ(frame_function(), 0);
    u64 after = os_get_time_microseconds();
    EXPECT_EQ(frame_function, state_setup);

    // The 1022 x 412 atlas holds 14 x 4 cards.
    EXPECT_EQ(card_width, 73);
    EXPECT_EQ(card_height, 103);
    ASSERT_NE(background_picture, nullptr);
    ASSERT_NE(slot_picture, nullptr);
    EXPECT_EQ(back_picture, nullptr);
    EXPECT_EQ(back_pictures.count, 0);
    EXPECT_EQ(card_atlas, (Bitmap *)face_pictures.data);
    EXPECT_NE(win_picture.pixels, nullptr);

    // The seed is the clock in whole units of 12345 microseconds.
    EXPECT_EQ(deal_random_state, floor(deal_random_state));
    EXPECT_GE(deal_random_state, (f64)(before / 12345));
    EXPECT_LE(deal_random_state, (f64)(after / 12345));

    const f64 seed = deal_random_state;
    needs_redraw = false;
    ASSERT_EQ(frame_function(), 0);
    EXPECT_EQ(frame_function, state_play);
    EXPECT_TRUE(needs_redraw) << "the first board is drawn without waiting for an event";
    EXPECT_EQ(slot_card_step, 25);
    EXPECT_EQ(slot_gap, 7);
    EXPECT_EQ(board_margin_left, 20);
    EXPECT_EQ(board_margin_top, 20);
    // The shipped rules are the defaults: 9 slots, 52 cards dealt.
    ASSERT_EQ(slots.count, 9);
    i32 cards = 0;
    for (i32 s = 0; s < slots.count; s++) cards += slot_at(s)->count;
    EXPECT_EQ(cards, 52);
    // One step of the state per card dealt; past 500000 it folds back (which
    // a seed made from the clock reaches after about 1.7 hours of uptime).
    f64 expected = seed;
    for (i32 i = 0; i < 52; i++) {
        expected += 1.0;
        if (expected >= 500000.0) expected -= 499999.13;
    }
    EXPECT_EQ(deal_random_state, expected);
}

// Runs only inside a program copy: one state_init and what it managed to load.
TEST(StateInitInCopy, ReportsResultAndPictures) {
    if (!running_as_program_copy()) GTEST_SKIP() << "runs inside a program copy only";
    int result = state_init();
    printf("state_init gave %d, loaded win %d background %d slot %d cards %d\n", result, win_picture.pixels != nullptr,
           background_picture != nullptr, slot_picture != nullptr, card_atlas != nullptr);
}

TEST(States, InitStopsAtTheFirstMissingPicture) {
    const char *pictures[] = {"win/darkness.png", "background/tile.png", "slot/magic.png", "cards/magic_pre2.png"};
    const struct {
        int missing; // index into pictures, -1 for none
        const char *expected;
    } cases[] = {
        {-1, "state_init gave 0, loaded win 1 background 1 slot 1 cards 1"},
        {0, "state_init gave 1, loaded win 0 background 0 slot 0 cards 0"},
        {2, "state_init gave 1, loaded win 1 background 1 slot 0 cards 0"},
        {3, "state_init gave 1, loaded win 1 background 1 slot 1 cards 0"},
    };
    for (const auto &c : cases) {
        std::filesystem::path folder = make_program_copy();
        ASSERT_FALSE(folder.empty());
        for (int i = 0; i < 4; i++) {
            if (i == c.missing) continue;
            std::filesystem::path picture = pictures[i];
            std::filesystem::create_directories(folder / picture.parent_path());
            std::filesystem::copy_file(this_program_directory() / picture, folder / picture);
        }
        std::string output = run_program_copy(folder, "StateInitInCopy.*");
        size_t log_line = output.find("[state_init:200] init!\n");
        EXPECT_NE(log_line, std::string::npos) << output;
        size_t report = output.find(c.expected);
        EXPECT_NE(report, std::string::npos) << "missing " << c.missing << "\noutput:\n" << output;
        EXPECT_LT(log_line, report);
        std::filesystem::remove_all(folder);
    }
}

} // namespace
