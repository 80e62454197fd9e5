// End-to-end tests of the solver's player features: H outlines the first move
// of the line the test's own solve of the board read back gives, D plays a
// deal to the win picture, the board answers the mouse while a solve runs,
// and winnable_deals_only deals a board whose winning line the test replays.
#include "game_fixture.h"

#include "base/base_memory.h"
#include "game/cards.h"
#include "game/rules.h"
#include "game/solver.h"

namespace {

const uint32_t HINT_GREEN = 0x40FF40;
const int CLIENT_WIDTH = 840;

// The solver's answer for the board read back, within a number of positions:
// the game's own solve of the same board finds the same line, for the solver
// gives the same answer every time and the game's budget is far larger.
struct SeenAnswer {
    u8 result = SOLVE_UNDECIDED;
    std::vector<SolverMove> line;
};

SeenAnswer solve_seen(const Board &board, const RulesConfig &move_rules, i64 positions) {
    std::vector<std::vector<Card>> cards(board.slots.size());
    std::vector<Slot> slots(board.slots.size());
    for (size_t s = 0; s < board.slots.size(); s++) {
        for (const SeenCard &seen : board.slots[s]) cards[s].push_back(Card{0, (Suit)seen.suit, (Rank)seen.rank});
        slots[s] = Array{(i32)cards[s].size(), cards[s].data(), (i32)cards[s].size()};
    }
    SolverAnswer answer;
    solve_board(slots.data(), (i32)slots.size(), &move_rules, SolverBudget{0, 256ull << 20, positions, nullptr},
                &answer);
    SeenAnswer seen;
    seen.result = answer.result;
    seen.line.assign((SolverMove *)answer.line.data, (SolverMove *)answer.line.data + answer.line.count);
    os_free(answer.line.data);
    return seen;
}

// Plays the line on the model of the board; true when it ends won.
bool model_line_wins(Board board, const std::vector<SolverMove> &line, const GameRules &rules) {
    bool won = false;
    for (const SolverMove &move : line) {
        if (won) return false;
        Board after = model_drag(board, move.from_slot, move.card, move.to_slot, rules, &won);
        if (game_boards_equal(after, board)) return false;
        board = after;
    }
    return won;
}

bool log_has(const std::string &dir, const char *text) { return game_read_log(dir).find(text) != std::string::npos; }

// The glyph pictures beside the program under test, so that its messages have words.
bool copy_fonts(const std::string &dir) {
    for (const char *size : {"12", "16", "20", "24", "32"}) {
        std::string relative = std::string("fonts/text_") + size + ".png";
        std::string bytes = game_read_file(game_program_source_dir(), relative.c_str());
        if (bytes.empty() || !game_write_file(dir, relative.c_str(), bytes.data(), bytes.size())) return false;
    }
    return true;
}

} // namespace

class GameSolver : public GameTest {
protected:
    // Deals until the test's own solve wins the board within `positions`, with a line of at most `longest` moves.
    void deal_solvable(Board *board, SeenAnswer *answer, i64 positions, size_t longest) {
        ASSERT_TRUE(game_deal_until(&run, art, 9, board, [&](const Board &b) {
            *answer = solve_seen(b, default_rules, positions);
            return answer->result == SOLVE_WINNABLE && answer->line.size() <= longest;
        }, 80)) << "no deal was won quickly with a short line";
    }
};

TEST_F(GameSolver, HOutlinesTheRunAndThePlaceOfTheWinningLinesFirstMove) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(launch());
    Board board;
    SeenAnswer answer;
    ASSERT_NO_FATAL_FAILURE(deal_solvable(&board, &answer, 20000, 1000));
    SolverMove first = answer.line[0];
    int from_count = (int)board.slots[first.from_slot].size();
    Rect32 run_rect = {game_slot_x(first.from_slot, CLIENT_WIDTH, 9, art), 20 + first.card * art.card_step,
                       art.card_width, (from_count - first.card - 1) * art.card_step + art.card_height};
    Rect32 place = {game_slot_x(first.to_slot, CLIENT_WIDTH, 9, art),
                    20 + (int)board.slots[first.to_slot].size() * art.card_step, art.card_width, art.card_height};

    game_press_key(&run, 'h');
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        return game_outline_at(picture, run_rect, HINT_GREEN) && game_outline_at(picture, place, HINT_GREEN);
    })) << "no hint outlines for the move from slot " << first.from_slot << " card " << first.card << " to slot "
        << first.to_slot << " on " << game_board_text(board);
    EXPECT_TRUE(log_has(dir, "Hint: move the"));

    // The move itself takes the outlines away.
    GameRules rules;
    bool won = false;
    Board after = model_drag(board, first.from_slot, first.card, first.to_slot, rules, &won);
    int x = 0, y = 0;
    game_slot_point(board, first.to_slot, CLIENT_WIDTH, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, first.from_slot, first.card, x, y, true, &why)) << why;
    Board now;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        now = game_read_board(picture, art, 9);
        return game_boards_equal(now, after) && !game_outline_at(picture, place, HINT_GREEN);
    })) << "wanted " << game_board_text(after) << "\n got " << game_board_text(now);
}

TEST_F(GameSolver, DPlaysTheDealToTheWinPictureAndAKeyStopsIt) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(launch());
    Board board;
    SeenAnswer answer;
    ASSERT_NO_FATAL_FAILURE(deal_solvable(&board, &answer, 20000, 90));

    // A key stops the demo after a move or two: the board then stands still.
    game_press_key(&run, 'd');
    Picture window;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        Board seen = game_read_board(picture, art, 9);
        return seen.readable && !game_boards_equal(seen, board);
    })) << "the demo made no move";
    game_press_key(&run, 'x');
    Board stopped;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &stopped));
    game_pause_ms(1000);
    Board later;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &later));
    EXPECT_TRUE(game_boards_equal(stopped, later)) << "the demo went on after a key";

    // Started again, it plays on from where it stopped to the win.
    game_press_key(&run, 'd');
    Board empty;
    empty.readable = true;
    empty.slots.resize(9);
    Picture expected = game_render_board(art, empty, window.width, window.height, true);
    int differences = -1, fx = -1, fy = -1;
    game_park_mouse(&run);
    bool shown = game_wait_until(&run, &window, [&](const Picture &picture) {
        differences = game_count_differences(picture, expected, &fx, &fy);
        return differences == 0;
    }, 20000 + 600 * (int)answer.line.size());
    EXPECT_TRUE(shown) << differences << " pixels differ from the win picture, first at " << fx << "," << fy;
}

// A deck of 416 cards, which no solve decides in seconds: while H's solve runs
// the board takes a drag, and the move cancels the solve, whose answer never shows.
TEST_F(GameSolver, TheBoardAnswersTheMouseWhileASolveRunsAndAMoveCancelsIt) {
    const int slot_count = 21, width = 1900;
    ASSERT_TRUE(open_display(2000, 1200, false));
    ASSERT_TRUE(game_write_rules(dir, "clubs_stacks 8\nspades_stacks 8\nhearts_stacks 8\ndiamonds_stacks 8\n"
                                      "filled_slots 20\nempty_slots 1\n"));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, width, 1000));
    ASSERT_TRUE(launch());
    Board board;
    int from = 0, to = 0;
    ASSERT_TRUE(game_deal_until(&run, art, slot_count, &board, [&](const Board &b) {
        return game_find_card_onto_card(b, &from, &to);
    }, 40));
    game_press_key(&run, 'h');
    Picture window;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &) { return log_has(dir, "Looking for a winning line"); }));
    GameRules rules;
    bool won = false;
    int card = (int)board.slots[from].size() - 1;
    Board after = model_drag(board, from, card, to, rules, &won);
    int x = 0, y = 0;
    game_slot_point(board, to, width, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, y, true, &why)) << why;
    Board now;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        now = game_read_board(picture, art, slot_count);
        return game_boards_equal(now, after);
    })) << "wanted " << game_board_text(after) << "\n got " << game_board_text(now);
    std::string log = game_read_log(dir);
    EXPECT_EQ(log.find("Hint:"), std::string::npos) << "a hint for the board before the move: " << log;
    EXPECT_EQ(log.find("Undecided"), std::string::npos) << "an answer for the board before the move: " << log;
}

TEST_F(GameSolver, WinnableDealsOnlyDealsABoardWhoseLineWins) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(game_write_rules(dir, "winnable_deals_only 1\n"));
    ASSERT_TRUE(launch());
    Picture window;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &) { return log_has(dir, "A winnable deal, found after"); }));
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    expect_default_deal(board);
    SeenAnswer answer = solve_seen(board, default_rules, 5000000);
    ASSERT_EQ(answer.result, SOLVE_WINNABLE) << game_board_text(board);
    EXPECT_TRUE(model_line_wins(board, answer.line, GameRules{}));
}

// A move after which the board cannot be won: H says so and names the moves
// back to the last winnable position, which undo then reaches.
TEST_F(GameSolver, HOnALostBoardNamesTheMovesBackToTheLastWinnablePosition) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(copy_fonts(dir));
    ASSERT_TRUE(launch());
    RulesConfig move_rules = default_rules;
    GameRules rules;
    Board board, lost;
    int from = -1, card = -1, to = -1;
    ASSERT_TRUE(game_deal_until(&run, art, 9, &board, [&](const Board &b) {
        if (solve_seen(b, move_rules, 20000).result != SOLVE_WINNABLE) return false;
        for (int f = 0; f < 9; f++)
            for (int c = 0; c < (int)b.slots[f].size(); c++)
                for (int t = 0; t < 9; t++) {
                    if (t == f || !model_can_drop(b, f, c, t, rules) || !model_run_is_movable(b, f, c, rules)) continue;
                    bool won = false;
                    Board after = model_drag(b, f, c, t, rules, &won);
                    if (solve_seen(after, move_rules, 20000).result != SOLVE_NOT_WINNABLE) continue;
                    from = f, card = c, to = t, lost = after;
                    return true;
                }
        return false;
    }, 120)) << "no deal offered a losing move"; // about one deal in twelve does

    int x = 0, y = 0;
    game_slot_point(board, to, CLIENT_WIDTH, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, y, true, &why)) << why;
    Board now;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &now));
    ASSERT_TRUE(game_boards_equal(now, lost)) << game_board_text(now);

    game_press_key(&run, 'h');
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &) {
        return log_has(dir, "The last winnable position was 1 move back");
    })) << game_read_log(dir);
    // Said on the board too: the picture is the board's and a message box.
    game_park_mouse(&run);
    Picture plain = game_render_board(art, lost, window.width, window.height, false);
    int fx = -1, fy = -1;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        return game_count_differences(picture, plain, &fx, &fy) > 0 && fy > window.height / 2;
    })) << "no message below the board";

    // Undo goes back there, and H then outlines a move again.
    game_press_key(&run, 'u');
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        now = game_read_board(picture, art, 9);
        return game_boards_equal(now, board);
    })) << "undo gave " << game_board_text(now);
    game_press_key(&run, 'h');
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &) { return log_has(dir, "Hint: move the"); }));
}

// Under rules where no deal can be won the search gives up after its number
// of deals, says so, and leaves the last deal to play.
TEST_F(GameSolver, WinnableDealsOnlyGivesUpWhereNoDealCanBeWon) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(game_write_rules(dir, "winnable_deals_only 1\nonly_king_into_empty 1\nonly_same_suit_stacks 1\n"
                                      "cannot_move_mixed_suit_stacks 1\nonly_complete_stack_on_empty 1\n"));
    ASSERT_TRUE(launch());
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &) {
        return log_has(dir, "No deal of 500 was proven winnable under these rules; this one is not winnable.");
    }, 120000)) << game_read_log(dir);
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    expect_default_deal(board);
    // The deal stays: R deals again and looks again.
    game_press_key(&run, 'r');
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &) {
        std::string log = game_read_log(dir);
        return log.find("Looking for a winnable deal", log.find("No deal of 500")) != std::string::npos;
    })) << game_read_log(dir);
}

// A game resumed at the next start is the player's own: the search for a
// winnable deal leaves it on the board.
TEST_F(GameSolver, WinnableDealsOnlyLeavesAResumedGameAlone) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(game_write_rules(dir, "winnable_deals_only 1\nresume_game 1\n"));
    ASSERT_TRUE(launch());
    Picture window;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &) { return log_has(dir, "A winnable deal, found after"); }));
    Board board;
    int from = 0, to = 0;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    // The deal comes from the clock: where no last card goes onto another,
    // the first slot's goes into the empty slot the default rules leave.
    if (!game_find_card_onto_card(board, &from, &to)) {
        from = 0;
        to = 8;
        ASSERT_TRUE(board.slots[to].empty()) << game_board_text(board);
    }
    GameRules rules;
    bool won = false;
    int card = (int)board.slots[from].size() - 1;
    Board after = model_drag(board, from, card, to, rules, &won);
    int x = 0, y = 0;
    game_slot_point(board, to, CLIENT_WIDTH, art, &x, &y);
    std::string why;
    ASSERT_TRUE(game_drag(&run, art, board, from, card, x, y, true, &why)) << why;
    Board now;
    ASSERT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        now = game_read_board(picture, art, 9);
        return game_boards_equal(now, after);
    })) << game_board_text(now);
    ASSERT_TRUE(close_game());

    ASSERT_TRUE(launch());
    ASSERT_TRUE(game_wait_board(&run, art, 9, &now));
    EXPECT_TRUE(game_boards_equal(now, after)) << "wanted " << game_board_text(after) << "\n got " << game_board_text(now);
    // A search starts in the first frame, before the board is first shown.
    EXPECT_FALSE(log_has(dir, "Looking for a winnable deal")) << game_read_log(dir);
}
