// End-to-end tests of the keys beyond the original game, played as a player
// would: undo and redo of a misdrop and of a run taken off and a won game,
// F5 and first_deal dealing the same cards, the F1 and Tab panels leaving the
// board as it was, confirm_new_deal's question, and resume_game and
// keep_statistics carrying the game over a restart.
#include "game_fixture.h"

#include <X11/keysym.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

uint32_t word_at(const std::string &bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = value << 8 | (uint8_t)bytes[at + (size_t)i];
    return value;
}

// Changed pixels that are not one colour's blend over the board: a box of one
// colour turns the same board pixel always into the same pixel, words do not.
int pixels_beyond_a_blend(const Picture &open, const Picture &shown) {
    std::map<uint32_t, uint32_t> blended;
    int beyond = 0;
    for (size_t i = 0; i < open.pixels.size() && i < shown.pixels.size(); i++) {
        if (open.pixels[i] == shown.pixels[i]) continue;
        auto found = blended.emplace(shown.pixels[i], open.pixels[i]);
        if (found.first->second != open.pixels[i]) beyond++;
    }
    return beyond;
}

} // namespace

class GameHistory : public GameDesktopTest {
public:
    // The glyph pictures beside the program, as the build lays them out.
    bool copy_fonts() {
        std::error_code error;
        fs::copy(fs::path(game_program_source_dir()) / "fonts", fs::path(dir) / "fonts",
                 fs::copy_options::recursive, error);
        return !error;
    }

    // Waits for the window to show this board with the mouse parked, every pixel as drawn.
    bool wait_for(const Board &expected, bool won, std::string *why) {
        game_park_mouse(&run);
        Picture window;
        Rect32 client = {0, 0, 0, 0};
        game_client_rect(&run, &client);
        Picture drawn = game_render_board(art, expected, client.w, client.h, won);
        int differences = -1, fx = -1, fy = -1;
        bool shown = game_wait_until(&run, &window, [&](const Picture &picture) {
            differences = game_count_differences(picture, drawn, &fx, &fy);
            return differences == 0;
        });
        if (!shown) {
            *why = std::to_string(differences) + " pixels differ, first at " + std::to_string(fx) + "," +
                   std::to_string(fy) + "; wanted " + game_board_text(expected) + "\n got " +
                   game_board_text(game_read_board(window, art, (int)expected.slots.size()));
        }
        return shown;
    }

    // Drags the move and waits for the board the rules make of it.
    bool play(const Board &board, const GameMove &move, Board *after, std::string *why) {
        GameRules rules;
        bool won = false;
        *after = model_drag(board, move.from, move.card, move.to, rules, &won);
        Rect32 client = {0, 0, 0, 0};
        game_client_rect(&run, &client);
        int x = 0, y = 0;
        game_slot_point(board, move.to, client.w, art, &x, &y);
        return game_drag(&run, art, board, move.from, move.card, x, y, true, why) && wait_for(*after, won, why);
    }

    // Plays a card onto another on a fresh default deal.
    bool play_a_move(Board *before, Board *after, std::string *why) {
        GameMove move = {0, 0, 0};
        if (!game_deal_until(&run, art, 9, before, [&](const Board &b) { return game_find_move_onto_card(b, &move); }, 100)) {
            *why = "no deal offered a card to move onto another";
            return false;
        }
        return play(*before, move, after, why);
    }
};

TEST_P(GameHistory, EveryUndoAndRedoKeyTakesAMisdropBackAndMakesItAgain) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board before, after;
    std::string why;
    ASSERT_TRUE(play_a_move(&before, &after, &why)) << why;
    const struct {
        const char *name;
        std::vector<unsigned long> held;
        unsigned long key;
        bool undo;
    } keys[] = {
        {"Backspace", {}, XK_BackSpace, true},
        {"Shift+U", {XK_Shift_L}, XK_u, false},
        {"U", {}, XK_u, true},
        {"Ctrl+Shift+Z", {XK_Control_L, XK_Shift_L}, XK_z, false},
        {"Ctrl+Z", {XK_Control_L}, XK_z, true},
        {"Ctrl+Y", {XK_Control_L}, XK_y, false},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(key.name);
        game_press_chord(&run, key.held, key.key);
        ASSERT_TRUE(wait_for(key.undo ? before : after, false, &why)) << why;
    }
}

// Drags every card of `suit` from Queen to Ace onto the King's slot, on a
// board of one card in each slot; *before_last gets the board before the
// Ace's drop, the one that takes the finished run off.
void build_run(GameHistory *test, Board *board, int suit, Board *before_last, std::string *why);

// The deck of one set of clubs over 13 slots: the finished run is the last of
// the board, so taking it off wins.
TEST_P(GameHistory, UndoAfterTheWinPutsTheFinishedRunBackAndRedoWinsAgain) {
    ASSERT_TRUE(open_desktop(1600, 1200));
    ASSERT_TRUE(write_clubs_over_13_slots());
    ASSERT_TRUE(launch());
    Board board, before_last;
    ASSERT_TRUE(game_wait_board(&run, art, 13, &board));
    std::string why;
    build_run(this, &board, 1, &before_last, &why);
    if (HasFatalFailure()) return;
    for (const auto &slot : board.slots) ASSERT_TRUE(slot.empty()) << "the last drop did not win";

    // Undo: the King-to-Two run is back in its slot and the Ace in its own, no win picture.
    game_press_key(&run, XK_BackSpace);
    ASSERT_TRUE(wait_for(before_last, false, &why)) << why;
    game_press_chord(&run, {XK_Control_L}, XK_y);
    ASSERT_TRUE(wait_for(board, true, &why)) << why;
}

// Clubs and hearts over 26 slots: the finished clubs leave the hearts behind.
TEST_P(GameHistory, UndoPutsBackAFinishedRunTakenOffAndRedoTakesItOffAgain) {
    ASSERT_TRUE(open_desktop(2048, 1200));
    ASSERT_TRUE(game_write_rules(dir, "clubs_stacks 1\nspades_stacks 0\nhearts_stacks 1\ndiamonds_stacks 0\n"
                                      "filled_slots 26\nempty_slots 0\n"));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 1960, 700));
    ASSERT_TRUE(launch());
    Board board, before_last;
    ASSERT_TRUE(game_wait_board(&run, art, 26, &board));
    std::string why;
    build_run(this, &board, 1, &before_last, &why);
    if (HasFatalFailure()) return;
    int left = 0;
    for (const auto &slot : board.slots) left += (int)slot.size();
    ASSERT_EQ(left, 13) << "the finished clubs did not leave: " << game_board_text(board);

    game_press_chord(&run, {XK_Control_L}, XK_z);
    ASSERT_TRUE(wait_for(before_last, false, &why)) << "the run did not come back: " << why;
    game_press_chord(&run, {XK_Shift_L}, XK_u);
    ASSERT_TRUE(wait_for(board, false, &why)) << "the run was not taken off again: " << why;
}

void build_run(GameHistory *test, Board *board, int suit, Board *before_last, std::string *why) {
    int slot_count = (int)board->slots.size();
    auto slot_of = [&](const Board &b, int rank) {
        for (int s = 0; s < slot_count; s++)
            if (b.slots[s].size() == 1 && b.slots[s][0].suit == suit && b.slots[s][0].rank == rank) return s;
        return -1;
    };
    int king_slot = slot_of(*board, 13);
    ASSERT_GE(king_slot, 0) << game_board_text(*board);
    for (int rank = 12; rank >= 1; rank--) {
        SCOPED_TRACE("rank " + std::to_string(rank));
        int from = slot_of(*board, rank);
        ASSERT_GE(from, 0) << game_board_text(*board);
        if (rank == 1) *before_last = *board;
        Board after;
        ASSERT_TRUE(test->play(*board, GameMove{from, 0, king_slot}, &after, why)) << *why;
        *board = after;
    }
}

TEST_P(GameHistory, F5DealsTheSameCardsAgainAfterMovesAndAfterR) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board first;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &first));
    Board dealt, after;
    std::string why;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "the first deal" : "a deal of R");
        // play_a_move deals with R until a move is offered; F5 gives that deal back.
        ASSERT_TRUE(play_a_move(&dealt, &after, &why)) << why;
        game_press_key(&run, XK_F5);
        ASSERT_TRUE(wait_for(dealt, false, &why)) << why;
        expect_default_deal(dealt);
        game_press_key(&run, XK_r);
        Picture window;
        Board next;
        ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
            next = game_read_board(picture, art, 9);
            return next.readable && !game_boards_equal(next, dealt);
        })) << "R did not deal";
    }
}

TEST_P(GameHistory, TheSameFirstDealCodeGivesTheSameBoardAndTheNextCodeTheNextDeal) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(game_write_rules(dir, "first_deal 4242000003\n"));
    ASSERT_TRUE(launch());
    Board coded, next;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &coded));
    expect_default_deal(coded);
    game_press_key(&run, XK_r);
    Picture window;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        next = game_read_board(picture, art, 9);
        return next.readable && !game_boards_equal(next, coded);
    })) << "R did not deal";
    ASSERT_TRUE(close_game());

    const struct {
        const char *rules;
        const Board *expected;
    } starts[] = {{"first_deal 4242000003\n", &coded}, {"# the deal after it\nfirst_deal 4242000004\n", &next}};
    for (const auto &start : starts) {
        SCOPED_TRACE(start.rules);
        ASSERT_TRUE(game_write_rules(dir, start.rules));
        ASSERT_TRUE(launch());
        std::string why;
        ASSERT_TRUE(wait_for(*start.expected, false, &why)) << why;
        ASSERT_TRUE(close_game());
    }
}

TEST_P(GameHistory, HelpAndStatisticsPanelsShowAndCloseWithoutActingOnTheBoard) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(copy_fonts());
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    std::string why;
    ASSERT_TRUE(wait_for(board, false, &why)) << why;
    Picture shown;
    ASSERT_TRUE(game_grab(&run, &shown));
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    // A card that could be picked up, where a click would start a drag.
    Rect32 card = game_card_rect(board, 0, (int)board.slots[0].size() - 1, client.w, art);
    const struct {
        const char *name;
        unsigned long open;
        bool close_with_click;
    } panels[] = {{"F1, closed by a key", XK_F1, false}, {"Tab, closed by a click on a card", XK_Tab, true},
                  {"F1, closed by a click", XK_F1, true}, {"Tab, closed by R", XK_Tab, false}};
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.name);
        game_press_key(&run, panel.open);
        // The panel darkens the middle of the board, shows words and leaves
        // its corners. It is waited for as a whole: the frames before it may
        // still show the hover outline of the card the last panel was closed on.
        Picture open;
        int differences = 0, words = 0, fx = -1, fy = -1;
        bool appeared = game_wait_until(&run, &open, [&](const Picture &picture) {
            differences = game_count_differences(picture, shown, &fx, &fy);
            words = pixels_beyond_a_blend(picture, shown);
            return differences > client.w * client.h / 20 && words > 500;
        });
        ASSERT_TRUE(appeared) << "no panel with words appeared: " << differences << " pixels differ, "
                              << words << " beyond a blend";
        EXPECT_EQ(open.pixels[3], shown.pixels[3]);
        if (panel.close_with_click) {
            game_move_mouse(&run, card.x + card.w / 2, card.y + card.h / 2);
            game_button(&run, true);
            game_button(&run, false);
        } else {
            game_press_key(&run, panel.open == XK_Tab ? XK_r : XK_x);
        }
        // The board as it was: no card lifted, no new deal, no outline left.
        ASSERT_TRUE(wait_for(board, false, &why)) << why;
    }
}

// Without the glyph pictures the game plays on: a panel is its box alone,
// closes as ever, and the log names the pictures it could not use.
TEST_P(GameHistory, WithoutGlyphPicturesAPanelIsAWordlessBoxAndTheLogSaysSo) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    std::string why;
    ASSERT_TRUE(wait_for(board, false, &why)) << why;
    EXPECT_EQ(game_read_log(dir).find("glyph picture"), std::string::npos) << "the log changed before any panel";
    Picture shown, open;
    ASSERT_TRUE(game_grab(&run, &shown));
    game_press_key(&run, XK_F1);
    ASSERT_TRUE(game_wait_change(&run, shown, &open)) << "no panel appeared";
    // The box is one colour blended over the board, so the same board pixel
    // always turns into the same panel pixel; a word would break that.
    int fx = -1, fy = -1;
    EXPECT_GT(game_count_differences(open, shown, &fx, &fy), 0);
    EXPECT_EQ(pixels_beyond_a_blend(open, shown), 0) << "the wordless panel has something drawn in it";
    game_press_key(&run, XK_x);
    ASSERT_TRUE(wait_for(board, false, &why)) << why;
    ASSERT_TRUE(close_game());
    std::string log = game_read_log(dir);
    EXPECT_NE(log.find("Cannot use the glyph picture fonts/text_20.png"), std::string::npos) << log;
}

TEST_P(GameHistory, WithConfirmNewDealROnlyDealsOnAYes) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(copy_fonts());
    ASSERT_TRUE(game_write_rules(dir, "confirm_new_deal 1\n"));
    ASSERT_TRUE(launch());
    // Before any move R deals at once: play_a_move presses it until a move is offered.
    Board dealt, after;
    std::string why;
    ASSERT_TRUE(play_a_move(&dealt, &after, &why)) << why;
    Picture board_shown;
    ASSERT_TRUE(game_grab(&run, &board_shown));
    const unsigned long noes[] = {XK_n, XK_Escape};
    for (unsigned long no : noes) {
        game_press_key(&run, XK_r);
        Picture asking;
        ASSERT_TRUE(game_wait_change(&run, board_shown, &asking)) << "R did not ask";
        EXPECT_FALSE(game_read_board(asking, art, 9).readable) << "the question is not over the board";
        game_press_key(&run, no);
        ASSERT_TRUE(wait_for(after, false, &why)) << why;
    }
    const unsigned long yeses[] = {XK_y, XK_Return};
    Board current = after;
    for (unsigned long yes : yeses) {
        game_press_key(&run, XK_r);
        Picture asking;
        ASSERT_TRUE(game_wait_change(&run, board_shown, &asking)) << "R did not ask";
        game_press_key(&run, yes);
        Board next;
        Picture window;
        ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
            next = game_read_board(picture, art, 9);
            return next.readable && !game_boards_equal(next, current);
        })) << "yes did not deal";
        expect_default_deal(next);
        // A move again, so that the next R asks.
        GameMove move = {0, 0, 0};
        ASSERT_TRUE(game_deal_until(&run, art, 9, &next, [&](const Board &b) { return game_find_move_onto_card(b, &move); }, 100));
        ASSERT_TRUE(play(next, move, &current, &why)) << why;
        ASSERT_TRUE(game_grab(&run, &board_shown));
    }
}

TEST_P(GameHistory, ResumeGameBringsBackTheBoardAndItsUndoHistory) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(game_write_rules(dir, "resume_game 1\n"));
    ASSERT_TRUE(launch());
    Board before, after;
    std::string why;
    ASSERT_TRUE(play_a_move(&before, &after, &why)) << why;
    ASSERT_TRUE(close_game());
    std::string saved = game_read_file(dir, "saved_game.dat");
    ASSERT_GE(saved.size(), 88u);
    EXPECT_EQ(saved.substr(0, 4), "TVSG");

    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_for(after, false, &why)) << "the saved board did not come back: " << why;
    game_press_key(&run, XK_BackSpace);
    ASSERT_TRUE(wait_for(before, false, &why)) << "undo after the restart: " << why;
    game_press_key(&run, XK_F5);
    ASSERT_TRUE(wait_for(before, false, &why)) << why;
    ASSERT_TRUE(close_game());
    EXPECT_TRUE(game_read_log(dir).find("Set aside") == std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "saved_game.dat.new"));
}

TEST_P(GameHistory, KeptStatisticsCountOnOverARestart) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(game_write_rules(dir, "keep_statistics 1\n"));
    for (uint32_t played = 1; played <= 2; played++) {
        SCOPED_TRACE("start " + std::to_string(played));
        ASSERT_TRUE(launch());
        Board before, after;
        std::string why;
        ASSERT_TRUE(play_a_move(&before, &after, &why)) << why;
        ASSERT_TRUE(close_game());
        std::string kept = game_read_file(dir, "statistics.dat");
        ASSERT_EQ(kept.size(), 36u);
        EXPECT_EQ(kept.substr(0, 4), "TVST");
        EXPECT_EQ(word_at(kept, 8), played) << "games played";
        EXPECT_EQ(word_at(kept, 12), 0u) << "games won";
        EXPECT_EQ(word_at(kept, 28), 1u) << "the deal the game closed on is unfinished";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameHistory, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);
