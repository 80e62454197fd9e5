// End-to-end test of the Linux game with its log piped into a program that
// has already exited (`tarvish_solitaire | head -n 1`): it plays on.
#include "game_fixture.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// Starts the game in dir with standard output going into a pipe that nobody
// reads any more, and opens a connection of our own, as game_start does.
bool start_with_broken_stdout(GameRun *run, const std::string &dir) {
    run->dir = dir;
    std::string program = dir + "/tarvish_solitaire";
    std::string errors = dir + "/stderr.txt";
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    close(pipe_ends[0]); // the reader is gone before the game writes a byte
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (chdir("/") != 0) _exit(126);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(pipe_ends[1], 1);
        dup2(err, 2);
        execl(program.c_str(), program.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(pipe_ends[1]);
    run->pid = child;
    XSetErrorHandler(ignore_x_errors);
    long long deadline = game_now_ms() + game_wait_ms;
    while (!(run->display = XOpenDisplay(nullptr))) {
        if (game_now_ms() > deadline) return false;
        game_pause_ms(20);
    }
    return true;
}

} // namespace

class GameBrokenOutput : public GameTest {};

TEST_F(GameBrokenOutput, TheWindowOpensPlaysClosesWithZeroAndRemembersItsSize) {
    if (game_backend() != GameBackend::x11) GTEST_SKIP() << "a broken pipe on standard output is a Linux matter";
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(write_clubs_over_13_slots());
    ASSERT_TRUE(start_with_broken_stdout(&run, dir));
    ASSERT_TRUE(game_find_window(&run)) << "the game ended with " << run.exit_code << " before its window opened";
    ASSERT_TRUE(game_focus(&run, false));

    // The queen goes onto the king.
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &board));
    int queen = -1, king = -1;
    for (int s = 0; s < 13; s++) {
        ASSERT_EQ(board.slots[s].size(), 1u) << game_board_text(board);
        if (board.slots[s][0].rank == 12) queen = s;
        if (board.slots[s][0].rank == 13) king = s;
    }
    ASSERT_GE(queen, 0);
    ASSERT_GE(king, 0);
    GameRules rules;
    bool won = false;
    Board after = model_drag(board, queen, 0, king, rules, &won);
    int x = 0, y = 0;
    game_slot_point(board, king, 1200, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, queen, 0, x, y, true, &why)) << why;
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        return game_boards_equal(game_read_board(picture, art, 13), after);
    })) << "wanted " << game_board_text(after);

    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    std::string state = game_read_file(dir, "remember.state");
    ASSERT_EQ(state.size(), 20u) << "remember.state is not written";
    int32_t words[5];
    memcpy(words, state.data(), 20);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], client.x);
    EXPECT_EQ(words[2], client.y);
    EXPECT_EQ(words[3], 1200);
    EXPECT_EQ(words[4], 700);
    EXPECT_EQ(game_read_file(dir, "stderr.txt"), "");
}
