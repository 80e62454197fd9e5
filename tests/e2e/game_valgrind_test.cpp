// End-to-end test of the Linux game run by valgrind's memory checker under a
// window manager: a player's clicks, drags, new deals, a resize and the close
// make no invalid access and lose no memory for good.
#include "game_fixture.h"

#include <stdlib.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool built_with_sanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool built_with_sanitizers = true;
#else
const bool built_with_sanitizers = false;
#endif
#else
const bool built_with_sanitizers = false;
#endif

} // namespace

class GameValgrind : public GameTest {
protected:
    // Waits until the window shows this board, drawn at its current width.
    bool wait_for_board(const Board &expected, Board *seen) {
        Picture window;
        return game_wait_until(&run, &window, [&](const Picture &picture) {
            *seen = game_read_board(picture, art, (int)expected.slots.size());
            return game_boards_equal(*seen, expected);
        });
    }
};

TEST_F(GameValgrind, PlayResizeAndCloseMakeNoInvalidAccessAndLoseNoMemory) {
    if (game_backend() != GameBackend::x11) GTEST_SKIP() << "valgrind runs Linux programs";
    if (built_with_sanitizers) GTEST_SKIP() << "valgrind cannot run a program built with the sanitizers";
    if (system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "valgrind is not installed";
    ASSERT_TRUE(open_display(1280, 1024, true));
    // Valgrind's exit code tells whether it found an error; a definite leak counts as one.
    const int found_errors = 99;
    run.launcher = {"valgrind", "--error-exitcode=" + std::to_string(found_errors), "--leak-check=full",
                    "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                    "--log-file=" + dir + "/valgrind.txt"};
    ASSERT_TRUE(launch()) << "no window under valgrind; exit code " << run.exit_code;

    // New deals until a card can go onto another, then that drag.
    Board board;
    int from = 0, to = 0;
    ASSERT_TRUE(game_deal_until(&run, art, 9, &board, [&](const Board &b) { return game_find_card_onto_card(b, &from, &to); },
                                30))
        << "no deal offered a card to move onto another";
    GameRules rules;
    bool won = false;
    int card = (int)board.slots[from].size() - 1;
    int x = 0, y = 0;
    game_slot_point(board, to, 840, art, &x, &y);
    Board after = model_drag(board, from, card, to, rules, &won);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, y, true, &why)) << why;
    Board seen;
    EXPECT_TRUE(wait_for_board(after, &seen)) << "wanted " << game_board_text(after) << "\n got " << game_board_text(seen);

    // A drag that ends above the slots puts the run back, and a click on the
    // background does nothing.
    board = after;
    from = to;
    card = (int)board.slots[from].size() - 1;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, 8, true, &why)) << why;
    EXPECT_TRUE(wait_for_board(board, &seen)) << "got " << game_board_text(seen);
    game_move_mouse(&run, 420, 560);
    game_button(&run, true);
    game_button(&run, false);
    game_park_mouse(&run);

    // A larger window is drawn whole, with the board as it was.
    game_resize(&run, 1000, 700);
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        seen = game_read_board(picture, art, 9);
        return picture.width == 1000 && picture.height == 700 && game_boards_equal(seen, board);
    })) << "the resized window shows " << window.width << "x" << window.height << ": " << game_board_text(seen);

    ASSERT_TRUE(close_game()) << "still running after the close request";
    std::string report = game_read_file(dir, "valgrind.txt");
    size_t summary = report.find("ERROR SUMMARY");
    if (summary != std::string::npos) {
        printf("valgrind: %s", report.substr(summary, report.find('\n', summary) + 1 - summary).c_str());
    }
    EXPECT_EQ(run.exit_code, 0) << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}
