// End-to-end tests of playing: dragging runs with the mouse, drops the rules
// refuse, new deals with R, and a whole game played to the win picture.
#include "game_fixture.h"

#include <set>

namespace {

// Another filled slot whose last card does not take the card.
int find_refusing_slot(const Board &board, const GameMove &move) {
    SeenCard card = board.slots[move.from][move.card];
    // Only the rank decides: for a 7, a slot ending in an 8 of whatever suit is passed over, and
    // one ending in any other rank is returned. Empty slots are skipped before back() is called,
    // as there is no last card to read.
    for (int t = 0; t < (int)board.slots.size(); t++)
        if (t != move.from && !board.slots[t].empty() && board.slots[t].back().rank != card.rank + 1) return t;
    // The test uses this as a filter on deals, so a board without such a slot is dealt again and
    // -1 never becomes a slot index later.
    return -1;
}


// Places to let go of a card that must change nothing; the switch in the test turns each into a
// drop point.
enum class Miss { onto_refusing_card, own_slot, gap, above_slots };

} // namespace

class GamePlay : public GameDesktopTest {
protected:
    // Drags and then waits for the board to read as expected.
    void drag_and_expect(const Board &board, int slot, int card, int x, int y, const Board &expected,
                         const char *what) {
        std::string why;
        ASSERT_TRUE(game_drag(&run, art, board, slot, card, x, y, true, &why)) << what << ": " << why;
        // Kept outside the lambda so that the last board read is still there for the failure
        // message.
        Board now;
        Picture window;
        bool reached = game_wait_until(&run, &window, [&](const Picture &picture) {
            now = game_read_board(picture, art, (int)board.slots.size());
            return game_boards_equal(now, expected);
        });
        EXPECT_TRUE(reached) << what << "\n before " << game_board_text(board) << "\n wanted "
                             << game_board_text(expected) << "\n    got " << game_board_text(now);
    }
};

TEST_P(GamePlay, DropsMoveRunsOnlyWhereTheRulesAllowAndRDealsAgain) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    GameMove move = {0, 0, 0};
    // The predicate fills move as a side effect, so move belongs to the deal that was accepted.
    // The order of the two conditions matters: find_refusing_slot reads the move that the first
    // one has just found.
    ASSERT_TRUE(game_deal_until(&run, art, 9, &board, [&](const Board &b) {
        return game_find_move_onto_card(b, &move) && find_refusing_slot(b, move) >= 0;
    }, 100)) << "no deal offered a card to move onto another";
    // Every drop point below is computed from this width, so it must match the client width the
    // game opens with.
    int width = 840;
    int gap = game_slot_gap(width, 9, art);

    // Drops that must leave every card where it was.
    const struct {
        Miss miss;
        const char *name;
    } misses[] = {{Miss::onto_refusing_card, "onto a card that does not take it"},
                  {Miss::own_slot, "on its own slot"},
                  {Miss::gap, "on the gap beside its slot"},
                  {Miss::above_slots, "above the slots"}};
    for (const auto &miss : misses) {
        SCOPED_TRACE(miss.name);
        int x = 0, y = 0;
        // Start from the slot's own drop point, so that the cases below change only the coordinate
        // that makes the drop a miss.
        game_slot_point(board, move.from, width, art, &x, &y);
        switch (miss.miss) {
        case Miss::onto_refusing_card: game_slot_point(board, find_refusing_slot(board, move), width, art, &x, &y); break;
        case Miss::own_slot: y += 40; break;
        // Just past the middle of the gap: with a gap of 10, x is 6 pixels beyond the card's right
        // edge.
        case Miss::gap: x = game_slot_x(move.from, width, 9, art) + art.card_width + gap / 2 + 1; break;
        case Miss::above_slots: y = 8; break;
        }
        drag_and_expect(board, move.from, move.card, x, y, board, miss.name);
    }

    // The card goes onto the one a rank higher, and then the two as one run
    // into the empty slot.
    GameRules rules;
    bool won = false;
    int x = 0, y = 0;
    game_slot_point(board, move.to, width, art, &x, &y);
    Board after = model_drag(board, move.from, move.card, move.to, rules, &won);
    // Without this, a move the model refuses would leave both boards equal, and the wait would
    // pass with nothing moved.
    ASSERT_FALSE(game_boards_equal(after, board));
    drag_and_expect(board, move.from, move.card, x, y, after, "onto the card a rank higher");
    board = after;
    // The card moved and the one it landed on: a slot of 5 cards now holds 6, and the run starts
    // at index 4.
    int run_start = (int)board.slots[move.to].size() - 2;
    game_slot_point(board, 8, width, art, &x, &y);
    after = model_drag(board, move.to, run_start, 8, rules, &won);
    // Exactly two cards show both that slot 8 was empty and that the model took the whole run.
    ASSERT_EQ(after.slots[8].size(), 2u);
    drag_and_expect(board, move.to, run_start, x, y, after, "a run of two into the empty slot");

    Picture window;
    // Reading the board only identifies cards; comparing all pixels also finds remains of the drag
    // or cards drawn out of place.
    ASSERT_TRUE(game_grab(&run, &window));
    Picture expected = game_render_board(art, after, window.width, window.height, false);
    int fx = -1, fy = -1;
    EXPECT_EQ(game_count_differences(window, expected, &fx, &fy), 0) << "first at " << fx << "," << fy;

    // R deals a fresh board of the same rules.
    game_press_key(&run, 'r');
    Board dealt;
    // A frame that cannot be read also differs from the old board, so readable is required before
    // the difference counts as a deal.
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        dealt = game_read_board(picture, art, 9);
        return dealt.readable && !game_boards_equal(dealt, after);
    })) << "R did not deal";
    expect_default_deal(dealt);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GamePlay, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);

class GameWin : public GameTest {};

TEST_F(GameWin, BuildingKingToAceClearsTheBoardShowsTheWinPictureAndRDealsAgain) {
    ASSERT_TRUE(open_display(1600, 1200, false));
    ASSERT_TRUE(write_clubs_over_13_slots());
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &board));
    Picture window;
    ASSERT_TRUE(game_grab(&run, &window));
    // The pictures expected further down are rendered at 1200 by 700, so another size would make
    // every comparison meaningless.
    ASSERT_EQ(window.width, 1200);
    ASSERT_EQ(window.height, 700);
    std::set<int> ranks;
    for (const auto &slot : board.slots) {
        ASSERT_EQ(slot.size(), 1u) << game_board_text(board);
        EXPECT_EQ(slot[0].suit, 1) << game_board_text(board);
        ranks.insert(slot[0].rank);
    }
    // Thirteen single cards with thirteen different ranks mean that no rank is missing or doubled,
    // which the loop from Queen to Ace relies on.
    ASSERT_EQ(ranks.size(), 13u);

    auto slot_of_rank = [&](const Board &b, int rank) {
        // Only slots with a single card match, which leaves out the King's slot once the pile on
        // it has begun to grow.
        for (int s = 0; s < 13; s++)
            if (b.slots[s].size() == 1 && b.slots[s][0].rank == rank) return s;
        return -1;
    };
    int king_slot = slot_of_rank(board, 13);
    GameRules rules;
    bool won = false;
    for (int rank = 12; rank >= 1; rank--) {
        SCOPED_TRACE("rank " + std::to_string(rank));
        int from = slot_of_rank(board, rank);
        ASSERT_GE(from, 0);
        // The model plays each move first; its board is what the window must then show, and won is
        // its verdict, not the game's.
        Board after = model_drag(board, from, 0, king_slot, rules, &won);
        int x = 0, y = 0;
        game_slot_point(board, king_slot, window.width, art, &x, &y);
        std::string why;
        ASSERT_TRUE(game_drag(&run, art, board, from, 0, x, y, true, &why)) << why;
        // The Ace completes the run and clears the board, so that last step is checked by the win
        // picture after the loop instead.
        if (rank > 1) {
            Board now;
            ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
                now = game_read_board(picture, art, 13);
                return game_boards_equal(now, after);
            })) << "wanted " << game_board_text(after) << "\n got " << game_board_text(now);
        }
        board = after;
    }
    ASSERT_TRUE(won);

    // The empty board with the win picture behind the markers, and nothing else.
    game_park_mouse(&run);
    // The last model move has emptied board, so this renders bare markers over the win picture.
    Picture expected = game_render_board(art, board, 1200, 700, true);
    int differences = -1, fx = -1, fy = -1;
    bool shown = game_wait_until(&run, &window, [&](const Picture &picture) {
        differences = game_count_differences(picture, expected, &fx, &fy);
        return differences == 0;
    });
    EXPECT_TRUE(shown) << differences << " pixels differ from the win picture, first at " << fx << "," << fy;

    game_press_key(&run, 'r');
    Board dealt;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &dealt));
    // This wait also leaves the new deal's picture in window, which the comparison at the end
    // needs. Asking for a card in the first slot keeps the cleared board from passing as a deal.
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        dealt = game_read_board(picture, art, 13);
        return dealt.readable && dealt.slots[0].size() == 1;
    })) << "R did not deal after the win";
    for (const auto &slot : dealt.slots) EXPECT_EQ(slot.size(), 1u) << game_board_text(dealt);
    expected = game_render_board(art, dealt, 1200, 700, false);
    EXPECT_EQ(game_count_differences(window, expected, &fx, &fy), 0) << "first at " << fx << "," << fy;
}
