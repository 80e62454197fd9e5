// End-to-end tests of the window: resizing, the remembered size in
// remember.state, minimising, and floods of input.
#include "game_fixture.h"

#include <string.h>

namespace {

// The words are version, x, y, width and height, 32 bits each. When complete is false they all
// stay 0, so complete has to be looked at before a zero size is believed.
struct StateFile {
    bool complete = false; // exactly 20 bytes
    int32_t words[5] = {};
};

StateFile read_state(const std::string &dir) {
    std::string bytes = game_read_file(dir, "remember.state");
    StateFile state;
    state.complete = bytes.size() == 20;
    // Copied only when all 20 bytes are there, since memcpy would read past the end of a shorter
    // string. A file of another length counts as incomplete, and the waiting loops simply read
    // again.
    if (state.complete) memcpy(state.words, bytes.data(), 20);
    return state;
}

std::string state_text(const StateFile &state) {
    if (!state.complete) return "(not 20 bytes)";
    std::string text;
    for (int32_t word : state.words) text += std::to_string(word) + " ";
    return text;
}

// Waits until the file holds version 1 and the client rectangle.
bool wait_for_state(const std::string &dir, Rect32 rect, StateFile *state) {
    long long deadline = game_now_ms() + game_wait_ms;
    // The file is read before the clock is looked at, so it is read at least once, and state keeps
    // the last reading for the caller's message.
    for (;;) {
        *state = read_state(dir);
        if (state->complete && state->words[0] == 1 && state->words[1] == rect.x && state->words[2] == rect.y &&
            state->words[3] == rect.w && state->words[4] == rect.h)
            return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

// A failed query counts as "not yet". On a timeout client holds what the last query left, which
// the callers print.
bool wait_for_client_size(GameRun *run, int width, int height, Rect32 *client) {
    long long deadline = game_now_ms() + game_wait_ms;
    for (;;) {
        if (game_client_rect(run, client) && client->w == width && client->h == height) return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

} // namespace

class GameWindowState : public GameDesktopTest {};

// Four starts share one directory, so each finds the remember.state that the one before it left.
// The order matters: the resize is remembered, the next start proves it, and the minimised size
// comes last because it replaces the remembered one.
TEST_P(GameWindowState, ResizeRedrawsWithTheNewGapAndTheNextStartOpensAtTheRememberedSize) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    StateFile state;
    // Position is compared as well as size, so the rectangle must be the one the window has now.
    EXPECT_TRUE(wait_for_state(dir, client, &state)) << "after the start: " << state_text(state);

    // 1000 wide: the gap grows from 17 to 37 pixels, and the same cards show there.
    game_resize(&run, 1000, 700);
    ASSERT_TRUE(wait_for_client_size(&run, 1000, 700, &client));
    // The 160 extra pixels are shared by the 8 gaps between nine slots: 160 / 8 = 20, and 17 + 20
    // = 37.
    ASSERT_EQ(game_slot_gap(1000, 9, art), 37);
    Picture window;
    Board resized;
    game_park_mouse(&run);
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        // Frames still at the old size are passed over, so the match below can only come from the
        // redrawn window.
        if (picture.width != 1000 || picture.height != 700) return false;
        resized = game_read_board(picture, art, 9);
        return game_boards_equal(resized, board);
    })) << "wanted " << game_board_text(board) << "\n got " << game_board_text(resized);
    Picture expected = game_render_board(art, board, 1000, 700, false);
    int x = -1, y = -1;
    EXPECT_EQ(game_count_differences(window, expected, &x, &y), 0) << "first at " << x << "," << y;
    // Asked again because the window's place may have changed since the size was first right, and
    // the file is compared with the place too.
    ASSERT_TRUE(game_client_rect(&run, &client));
    EXPECT_TRUE(wait_for_state(dir, client, &state)) << "after the resize: " << state_text(state);

    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(launch());
    EXPECT_TRUE(wait_for_client_size(&run, 1000, 700, &client)) << client.w << "x" << client.h;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    ASSERT_TRUE(close_game());

    // Minimising is a request to a window manager, so the bare desktop ends here.
    if (!window_manager) return;
    // Minimised, the client area is empty, and so is the size remembered.
    ASSERT_TRUE(launch());
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    game_iconify(&run);
    long long deadline = game_now_ms() + game_wait_ms;
    do {
        state = read_state(dir);
        // The position is left out, since only the empty size matters for the next start.
        if (state.complete && state.words[3] == 0 && state.words[4] == 0) break;
        game_pause_ms(10);
    } while (game_now_ms() < deadline);
    // Repeated after the loop, which may have ended at the deadline, and the version is now
    // required too.
    EXPECT_TRUE(state.complete && state.words[0] == 1 && state.words[3] == 0 && state.words[4] == 0)
        << "minimised: " << state_text(state);
    ASSERT_TRUE(close_game()) << "a minimised window does not close";
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(launch());
    // A remembered 0 x 0 is below the smallest size taken, so both sides return to the default of
    // 840 x 600.
    EXPECT_TRUE(wait_for_client_size(&run, 840, 600, &client)) << client.w << "x" << client.h;
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameWindowState, ::testing::Values(Desktop::bare, Desktop::openbox),
                         desktop_test_name);

// A record to leave for the next start, and the client size that start must have.
struct StateCase {
    const char *name;
    int bytes; // how much of the record is written
    uint32_t version;
    int32_t x, y, width, height;
    int want_width, want_height;
};

// Width and height are judged separately: 99 x 700 gives 840 x 700, because 99 is refused and 700
// is kept, while a width of 100 is the smallest one taken here. Another version or a short file
// gives up both, even when the width itself was written.
const StateCase state_cases[] = {
    {"remembered", 20, 1, 10, 20, 1280, 720, 1280, 720},
    {"other_version", 20, 2, 0, 0, 1000, 700, 840, 600},
    {"width_99", 20, 1, 0, 0, 99, 700, 840, 700},
    {"height_99", 20, 1, 0, 0, 1000, 99, 1000, 600},
    {"width_100", 20, 1, 0, 0, 100, 700, 100, 700},
    {"short_16_bytes", 16, 1, 0, 0, 1000, 700, 840, 600},
    {"short_12_bytes", 12, 1, 0, 0, 1000, 700, 840, 600},
};

class GameStateFile : public GameTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(GameStateFile, GivesTheSizeOfTheNextStartWhichIsAlwaysCentred) {
    const StateCase &c = GetParam();
    ASSERT_TRUE(open_display(1600, 1200, false));
    ASSERT_TRUE(game_write_window_state(dir, c.version, c.x, c.y, c.width, c.height));
    // The whole record is written first and then cut. Of its five 4-byte words, 16 bytes lose the
    // height and 12 bytes lose the width as well; 20 leaves it whole.
    std::string bytes = game_read_file(dir, "remember.state").substr(0, c.bytes);
    ASSERT_TRUE(game_write_file(dir, "remember.state", bytes.data(), bytes.size()));
    ASSERT_TRUE(launch());
    // The window may show before it is centred; wait for its final place.
    const Rect32 work = {0, 0, 1600, 1200};
    int want_width = game_system_client_width(c.want_width);
    Rect32 client = {0, 0, 0, 0};
    long long deadline = game_now_ms() + game_wait_ms;
    bool placed = false;
    while (!placed && game_now_ms() < deadline) {
        // The rectangle is compared only after the query succeeds. The remembered position must
        // have no effect: the first case stores 10, 20, while a 1280 x 720 client centred on 1600
        // x 1200 stands at 160, 240.
        placed = game_client_rect(&run, &client) && client.w == want_width && client.h == c.want_height &&
                 game_centred(&run, client, work, false);
        if (!placed) game_pause_ms(10);
    }
    // Size and place are reported apart, because placed alone would not tell which of them was
    // wrong.
    EXPECT_EQ(client.w, want_width);
    EXPECT_EQ(client.h, c.want_height);
    EXPECT_TRUE(placed) << "client " << client.x << "," << client.y << " " << client.w << "x" << client.h;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameStateFile, ::testing::ValuesIn(state_cases),
                         [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

// Unsigned, so that the bit pattern can be written as it stands; the values in the table also fit
// int32_t, so the later cast keeps them. X11 carries window sizes in 16 bits, so 65536 and 131072
// cannot be asked for at all, and their low 16 bits are 0.
struct ImpossibleSize {
    const char *name;
    uint32_t width, height; // as the file's words
};

// Sizes no window system makes, among them a float NaN's bit pattern.
const ImpossibleSize impossible_sizes[] = {
    {"width_65536", 65536, 600},
    {"height_131072", 840, 131072},
    {"nan", 0x7fc00000, 0x7fc00000},
};

class GameImpossibleSize : public GameTest, public ::testing::WithParamInterface<ImpossibleSize> {};

TEST_P(GameImpossibleSize, OpensWithinTheScreenAtThisStartAndTheNext) {
    const ImpossibleSize &c = GetParam();
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, (int32_t)c.width, (int32_t)c.height));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    expect_default_deal(board);
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    // 100 is the smallest side that the remembered sizes above are allowed, and 64 pixels are left
    // for a frame, so the limits are 1344 and 1088.
    EXPECT_GE(client.w, 100);
    EXPECT_GE(client.h, 100);
    EXPECT_LE(client.w, 1280 + 64) << "no wider than the screen and its frame";
    EXPECT_LE(client.h, 1024 + 64);

    // A window already in the screen's centre is not moved, so the file may
    // still hold the size: every later start opens all the same.
    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    // The second start uses whatever the first one left in the directory, whether the impossible
    // size or a new one.
    ASSERT_TRUE(launch());
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
}

INSTANTIATE_TEST_SUITE_P(Cases, GameImpossibleSize, ::testing::ValuesIn(impossible_sizes),
                         [](const ::testing::TestParamInfo<ImpossibleSize> &info) {
                             return std::string(info.param.name);
                         });

class GameFlood : public GameDesktopTest {};

// The input is sent faster than the test looks at the window; the game has to work through it, end
// at the last size with its cards unchanged, and still obey a key and a close.
TEST_P(GameFlood, KeepsAnsweringAfterThousandsOfMotionsAndDozensOfResizes) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));

    game_flood_motion(&run, 4000);
    // Widths run from 700 to 1060 in steps of 60 and heights from 500 to 700 in steps of 50. As 7
    // and 5 share no factor, the 30 sizes are all different, so each request is a real change.
    for (int i = 0; i < 30; i++) game_resize(&run, 700 + (i % 7) * 60, 500 + (i % 5) * 50);
    // 900 is none of the widths in the loop, so a client 900 wide can only come from this last
    // request.
    game_resize(&run, 900, 650);
    game_flood_motion(&run, 1000);
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(wait_for_client_size(&run, 900, 650, &client));

    // The same cards at the final size, then a new deal for R.
    Picture window;
    Board seen;
    game_park_mouse(&run);
    // A longer limit than the default, as the game may still be busy with the queued motions and
    // resizes.
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        if (picture.width != 900 || picture.height != 650) return false;
        seen = game_read_board(picture, art, 9);
        return game_boards_equal(seen, board);
    }, 60000)) << "the game did not catch up; last read " << game_board_text(seen);
    game_press_key(&run, 'r');
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        seen = game_read_board(picture, art, 9);
        // A frame that cannot be read would also differ from the old board, so only a readable one
        // counts as the new deal.
        return seen.readable && !game_boards_equal(seen, board);
    })) << "R was not answered";
    // Asked without waiting, so that a game that has already ended is told apart from one that
    // ends on the close request below.
    ASSERT_FALSE(game_wait_exit(&run, 0)) << "the game ended with " << run.exit_code;
    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameFlood, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);
