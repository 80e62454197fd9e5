// End-to-end test of the installed game, which tests/packaging's package test
// runs after installing the Debian package: the launcher on the PATH started
// as an ordinary user, a move played, the window closed, and the window's
// size remembered in the user's state place, as the program's folder is not
// the user's to write. Skipped unless that test names the user.
#include "game_fixture.h"

#include <stdlib.h>

namespace {

std::string environment(const char *name) {
    const char *value = getenv(name);
    return value ? value : "";
}

} // namespace

class GameInstalled : public GameTest {};

TEST_F(GameInstalled, TheLauncherStartsTheGameForAnOrdinaryUserWhoPlaysAMove) {
    std::string user = environment("TARVISH_E2E_INSTALLED_USER");
    std::string home = environment("TARVISH_E2E_INSTALLED_HOME");
    if (user.empty() || home.empty() || game_backend() != GameBackend::x11)
        GTEST_SKIP() << "run by the Debian package's test, which installs the game";
    ASSERT_TRUE(open_display(1280, 1024, true));
    // By its name on the PATH, as a menu entry starts it; its folder is the installed one.
    run.program = "tarvish-solitaire";
    run.launcher = {"runuser", "-u", user, "--", "env", "HOME=" + home, "PATH=/usr/bin:/bin",
                    "XDG_STATE_HOME=", "XDG_CONFIG_HOME="};
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    EXPECT_NE(game_read_log(dir).find("Path: (/usr/lib/tarvish-solitaire/)"), std::string::npos) << game_read_log(dir);

    // The last card of the first slot into the empty slot.
    int from = 0, card = (int)board.slots[0].size() - 1, to = 8, x = 0, y = 0;
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    game_slot_point(board, to, client.w, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, y, true, &why)) << why;
    bool won = false;
    Board expected = model_drag(board, from, card, to, GameRules{}, &won);
    Board now;
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        now = game_read_board(picture, art, 9);
        return game_boards_equal(now, expected);
    })) << "wanted " << game_board_text(expected) << "\n got " << game_board_text(now);

    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    std::string log = game_read_log(dir);
    EXPECT_NE(log.find("Files: (" + home + "/.local/state/tarvish-solitaire/)"), std::string::npos) << log;
    EXPECT_EQ(game_read_file(home + "/.local/state/tarvish-solitaire", "remember.state").size(), 20u);
}
