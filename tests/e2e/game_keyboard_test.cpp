// End-to-end test of keyboard play: a whole game won with the arrow keys,
// Space and Enter alone, and Escape putting a lifted card back.
#include "game_fixture.h"

#include <X11/keysym.h>

class GameKeyboard : public GameTest {};

TEST_F(GameKeyboard, AWholeGameIsWonFromTheKeyboardAlone) {
    ASSERT_TRUE(open_display(1600, 1200, false));
    ASSERT_TRUE(write_clubs_over_13_slots());
    ASSERT_TRUE(launch());
    game_park_mouse(&run);
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &board));
    auto slot_of_rank = [&](const Board &b, int rank) {
        for (int s = 0; s < 13; s++)
            if (!b.slots[s].empty() && b.slots[s].back().rank == rank) return s;
        return -1;
    };
    // The focus outline on the last card of a slot.
    Picture window;
    auto wait_focus = [&](const Board &b, int slot) {
        Rect32 rect = game_card_rect(b, slot, (int)b.slots[slot].size() - 1, 1200, art);
        return game_wait_until(&run, &window, [&](const Picture &p) { return game_outline_at(p, rect); });
    };
    auto wait_other = [&](const Picture &before) {
        return game_wait_until(&run, &window, [&](const Picture &p) { return p.pixels != before.pixels; });
    };

    // The first key shows the focus on the first slot; Escape puts a lifted card back.
    game_press_key(&run, XK_Right);
    ASSERT_TRUE(wait_focus(board, 0)) << "no focus on the first slot";
    Picture focused = window;
    game_press_key(&run, XK_space);
    ASSERT_TRUE(wait_other(focused)) << "Space did not lift the card";
    game_press_key(&run, XK_Escape);
    int differences = -1, fx = -1, fy = -1;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) {
        differences = game_count_differences(p, focused, &fx, &fy);
        return differences == 0;
    })) << "Escape left " << differences << " pixels changed, first at " << fx << "," << fy;

    // Every club onto the King, each carried there from the focus.
    int focus = 0;
    int king = slot_of_rank(board, 13);
    GameRules rules;
    bool won = false;
    for (int rank = 12; rank >= 1; rank--) {
        SCOPED_TRACE("rank " + std::to_string(rank));
        int from = slot_of_rank(board, rank);
        ASSERT_GE(from, 0);
        while (focus != from) {
            do focus = (focus + 1) % 13;
            while (board.slots[focus].empty());
            game_press_key(&run, XK_Right);
            ASSERT_TRUE(wait_focus(board, focus)) << "the focus did not reach slot " << focus;
        }
        Picture before = window;
        game_press_key(&run, XK_space);
        ASSERT_TRUE(wait_other(before)) << "Space did not lift the card";
        // The slots that take it, from the right of its own: the empty ones and the King's.
        auto takes = [&](int s) { return board.slots[s].empty() || board.slots[s].back().rank == rank + 1; };
        int target = from;
        do target = (target + 1) % 13;
        while (!takes(target));
        while (target != king) {
            do target = (target + 1) % 13;
            while (!takes(target));
            before = window;
            game_press_key(&run, XK_Right);
            ASSERT_TRUE(wait_other(before)) << "Right did not carry the card on";
        }
        game_press_key(&run, XK_Return);
        board = model_drag(board, from, (int)board.slots[from].size() - 1, king, rules, &won);
        focus = king;
        if (rank > 1) {
            ASSERT_TRUE(wait_focus(board, king)) << "the card did not land on the King's slot";
        }
    }
    ASSERT_TRUE(won);

    // The empty board with the win picture, and no focus left to draw.
    Picture expected = game_render_board(art, board, 1200, 700, true);
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) {
        differences = game_count_differences(p, expected, &fx, &fy);
        return differences == 0;
    })) << differences << " pixels differ from the win picture, first at " << fx << "," << fy;
}
