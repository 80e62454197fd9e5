// End-to-end tests of what the frames leave on the screen when no further
// event comes: the first board, the frame of a drop and the frame of a win.
#include "game_fixture.h"

namespace {

// The hover outline as the game draws it: four 3-pixel bars inside rect.
void paint_outline(Picture *picture, Rect32 rect) {
    auto bar = [picture](int left, int top, int w, int h) {
        for (int y = top; y < top + h; y++)
            for (int x = left; x < left + w; x++)
                if (x >= 0 && y >= 0 && x < picture->width && y < picture->height)
                    picture->pixels[(size_t)y * picture->width + x] = 0x00FFFF;
    };
    bar(rect.x, rect.y, rect.w, 3);
    bar(rect.x, rect.y + rect.h - 3, rect.w, 3);
    bar(rect.x, rect.y + 3, 3, rect.h - 6);
    bar(rect.x + rect.w - 3, rect.y + 3, 3, rect.h - 6);
}

// Waits until the window shows exactly `expected`; says how far off it was.
void expect_window_shows(GameRun *run, const Picture &expected, const char *what) {
    Picture window;
    int differences = -1, x = -1, y = -1;
    bool shown = game_wait_until(run, &window, [&](const Picture &now) {
        differences = game_count_differences(now, expected, &x, &y);
        return differences == 0;
    });
    EXPECT_TRUE(shown) << what << ": " << differences << " pixels differ, the first at " << x << "," << y;
}

// Lifts the run that starts at `card` of `slot`, carries it to the client
// point (to_x, to_y) over slot `target` and lets go there; the pointer then
// leaves the window at once, so no event after the release reaches the game.
bool drop_and_leave(GameRun *run, const GameArt &art, const Board &board, int slot, int card, int target, int to_x,
                    int to_y, std::string *why) {
    Picture now;
    if (!game_grab(run, &now)) {
        *why = "cannot read the window";
        return false;
    }
    Rect32 first = game_card_rect(board, slot, card, now.width, art);
    game_move_mouse(run, first.x + art.card_width / 2, first.y + art.card_step / 2);
    if (!game_wait_until(run, &now, [&](const Picture &p) { return game_outline_at(p, first); })) {
        *why = "no hover outline on the run";
        return false;
    }
    // The game takes a press at the pointer's position when it handles it, and
    // a window manager's focus grab can hold the press back behind the next
    // move: the pointer stays until the picture shows the run picked up.
    Picture hovered = now;
    game_button(run, true);
    if (!game_wait_until(run, &now, [&](const Picture &p) { return p.pixels != hovered.pixels; })) {
        *why = "the press did not pick up the run";
        return false;
    }
    game_move_mouse(run, to_x, to_y);
    // The game reads the pointer when it handles a motion, so the pointer
    // stays until the run is shown on the target.
    std::vector<SeenCard> carried = board.slots[target];
    carried.insert(carried.end(), board.slots[slot].begin() + card, board.slots[slot].end());
    int slot_count = (int)board.slots.size();
    if (!game_wait_until(run, &now, [&](const Picture &p) {
            Board shown = game_read_board(p, art, slot_count);
            Board wanted = shown;
            wanted.slots[target] = carried;
            return game_boards_equal(shown, wanted);
        })) {
        *why = "the run was not carried to the target";
        return false;
    }
    game_button(run, false);
    game_move_mouse(run, now.width + 80, now.height + 80);
    return true;
}

int slot_of_single_rank(const Board &board, int rank) {
    for (int s = 0; s < (int)board.slots.size(); s++)
        if (board.slots[s].size() == 1 && board.slots[s][0].rank == rank) return s;
    return -1;
}

} // namespace

class GameFrame : public GameTest {};

// A window that opens where it is then centred gets no event at all.
TEST_F(GameFrame, TheFirstBoardIsDrawnWithoutAnyInput) {
    ASSERT_TRUE(open_display(1024, 768, false));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 1024, 768));
    ASSERT_TRUE(game_start(&run, dir));
    ASSERT_TRUE(game_find_window(&run));
    Picture window;
    Board board;
    bool drawn = game_wait_until(&run, &window, [&](const Picture &now) {
        board = game_read_board(now, art, 9);
        return board.readable;
    });
    ASSERT_TRUE(drawn) << "the window shows no board";
    // NOTE: Win32 keeps a captioned window within the screen (its largest
    // tracking size), so there the client area is the screen less the frame.
    if (game_backend() == GameBackend::x11) {
        ASSERT_EQ(window.width, 1024);
        ASSERT_EQ(window.height, 768);
    } else {
        ASSERT_LE(window.width, 1024);
        ASSERT_LE(window.height, 768);
    }
    expect_default_deal(board);
    expect_window_shows(&run, game_render_board(art, board, window.width, window.height, false), "the first board");
}

class GameFrameDesktop : public GameDesktopTest {};

// Thirteen clubs, one in each slot: the first drop is shown with the card in
// its new slot and no ghost left behind, and the last one with the run gone
// and the win picture, each without any event after the release.
TEST_P(GameFrameDesktop, DropsAndTheWinAreShownWithNoFurtherEvent) {
    ASSERT_TRUE(open_desktop(1600, 1200));
    ASSERT_TRUE(write_clubs_over_13_slots());
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &board));
    for (const auto &slot : board.slots) ASSERT_EQ(slot.size(), 1u) << game_board_text(board);
    const int width = 1200, height = 700;
    const int king_slot = slot_of_single_rank(board, 13);
    ASSERT_GE(king_slot, 0) << game_board_text(board);

    GameRules rules;
    bool won = false;
    for (int rank = 12; rank >= 1; rank--) {
        SCOPED_TRACE("rank " + std::to_string(rank));
        int from = slot_of_single_rank(board, rank);
        ASSERT_GE(from, 0) << game_board_text(board);
        Board after = model_drag(board, from, 0, king_slot, rules, &won);
        int x = 0, y = 0;
        game_slot_point(board, king_slot, width, art, &x, &y);
        std::string why;
        if (rank == 12 || rank == 1) {
            ASSERT_TRUE(drop_and_leave(&run, art, board, from, 0, king_slot, x, y, &why)) << why;
            Picture expected = game_render_board(art, after, width, height, won);
            // The pointer last seen over the moved card outlines it.
            if (rank == 12) paint_outline(&expected, game_card_rect(after, king_slot, 1, width, art));
            expect_window_shows(&run, expected, rank == 12 ? "the first drop" : "the win");
        } else {
            ASSERT_TRUE(game_drag(&run, art, board, from, 0, x, y, true, &why)) << why;
            Picture window;
            ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
                return game_boards_equal(game_read_board(picture, art, 13), after);
            })) << "wanted " << game_board_text(after);
        }
        board = after;
    }
    EXPECT_TRUE(won);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameFrameDesktop, ::testing::Values(Desktop::bare, Desktop::openbox),
                         desktop_test_name);
