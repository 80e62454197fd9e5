// Tests of the solver: its answers against a brute force that searches small
// boards whole through the game's own move functions, its lines replayed
// through move_run, and its budget and cancellation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/base_memory.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/solver.h"
#include "game/solver_worker.h"
#include "child_program.h"

namespace {

typedef std::vector<std::vector<Card>> Board;

Board copy_board() {
    Board board(slots.count);
    for (i32 s = 0; s < slots.count; s++) {
        board[s].assign(card_at(slot_at(s), 0), card_at(slot_at(s), 0) + slot_at(s)->count);
    }
    return board;
}

void put_board(const Board &board) {
    for (i32 s = 0; s < slots.count; s++) {
        slot_at(s)->count = 0;
        if (!board[s].empty()) array_push(slot_at(s), sizeof(Card), (i32)board[s].size(), board[s].data());
    }
}

std::string board_key(const Board &board) {
    std::string key;
    for (const std::vector<Card> &slot : board) {
        for (Card card : slot) key += (char)(card.suit * 16 + card.rank);
        key += '|';
    }
    return key;
}

// Every board reachable from the one in `slots`, each tried once, the slots kept
// in their places; a move is whatever run_is_movable, can_drop_run and move_run
// allow. 1 won, 0 lost, -1 when more than `limit` boards were met.
int brute_force(size_t limit) {
    std::set<std::string> seen;
    std::vector<Board> waiting = {copy_board()};
    seen.insert(board_key(waiting[0]));
    while (!waiting.empty()) {
        Board board = waiting.back();
        waiting.pop_back();
        for (i32 from = 0; from < slots.count; from++) {
            put_board(board);
            for (i32 card = 0; card < slot_at(from)->count; card++) {
                if (!run_is_movable(from, card)) continue;
                for (i32 to = 0; to < slots.count; to++) {
                    if (to == from || !can_drop_run(from, card, to)) continue;
                    game_won = false;
                    move_run(from, card, to);
                    if (game_won) return 1;
                    Board next = copy_board();
                    put_board(board);
                    if (!seen.insert(board_key(next)).second) continue;
                    if (seen.size() > limit) return -1;
                    waiting.push_back(next);
                }
            }
        }
    }
    return 0;
}

// Plays the line through the game's move code from the board in `slots`; true
// when every move is legal and the last one wins.
bool line_wins(const Array &line, std::string *why) {
    game_won = false;
    for (i32 i = 0; i < line.count; i++) {
        SolverMove move = ((SolverMove *)line.data)[i];
        if (game_won || !run_is_movable(move.from_slot, move.card) ||
            !can_drop_run(move.from_slot, move.card, move.to_slot)) {
            *why = "move " + std::to_string(i) + " of " + std::to_string(line.count) + " is not legal";
            return false;
        }
        move_run(move.from_slot, move.card, move.to_slot);
    }
    if (!game_won) *why = "the line ends without a win";
    return game_won;
}

SolverBudget positions_budget(i64 positions) { return SolverBudget{0, 256ull << 20, positions, nullptr}; }

class SolverTest : public testing::Test {
protected:
    void SetUp() override {
        saved_rules = rules;
        slots = Array{};
    }
    void TearDown() override {
        free_slots();
        rules = saved_rules;
    }
    void free_slots() {
        for (i32 s = 0; s < slots.count; s++) os_free(slot_at(s)->data);
        os_free(slots.data);
        slots = Array{};
    }
    // A deal of the given rules from a chosen point of the random sequence.
    void deal(const RulesConfig &deal_rules, f64 seed) {
        free_slots();
        rules = deal_rules;
        make_slots();
        deal_random_state = seed;
        deal_new_game();
    }
    void solve(SolverBudget budget, SolverAnswer *answer) {
        solve_board((const Slot *)slots.data, slots.count, &rules, budget, answer);
    }

    RulesConfig saved_rules;
};

RulesConfig small_rules(i32 suits, i32 filled, i32 empty, u32 restrictions) {
    RulesConfig config = default_rules;
    config.clubs_stacks = 1;
    config.spades_stacks = suits > 1 ? 1 : 0;
    config.hearts_stacks = suits > 2 ? 1 : 0;
    config.diamonds_stacks = 0;
    config.filled_slots = filled;
    config.empty_slots = empty;
    config.only_king_into_empty = restrictions & 1;
    config.only_same_suit_stacks = restrictions & 2;
    config.cannot_move_mixed_suit_stacks = restrictions & 4;
    config.only_complete_stack_on_empty = restrictions & 8;
    return config;
}

TEST_F(SolverTest, AgreesWithTheBruteForceOnSmallBoardsUnderEveryRestriction) {
    struct Size {
        i32 suits, filled, empty;
    } sizes[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 2}, {2, 3, 1}, {2, 4, 1}, {2, 5, 2}, {3, 5, 1}};
    const size_t limit = 20000;
    i32 compared = 0, won = 0;
    for (u32 restrictions = 0; restrictions < 16; restrictions++) {
        for (const Size &size : sizes) {
            for (i32 seed = 0; seed < 5; seed++) {
                RulesConfig config = small_rules(size.suits, size.filled, size.empty, restrictions);
                deal(config, 1000.0 + seed * 977.0 + restrictions * 31.0);
                Board dealt = copy_board();
                int truth = brute_force(limit);
                put_board(dealt);
                SolverAnswer answer;
                solve(positions_budget(truth >= 0 ? 3000000 : 300000), &answer);
                std::string context = "restrictions " + std::to_string(restrictions) + ", " +
                                      std::to_string(size.suits) + " suits in " + std::to_string(size.filled) +
                                      " + " + std::to_string(size.empty) + " slots, seed " + std::to_string(seed);
                if (truth >= 0) {
                    ASSERT_NE(answer.result, SOLVE_UNDECIDED) << context;
                    compared++;
                    EXPECT_EQ(answer.result, truth == 1 ? SOLVE_WINNABLE : SOLVE_NOT_WINNABLE) << context;
                }
                if (answer.result == SOLVE_WINNABLE) {
                    won++;
                    std::string why;
                    EXPECT_TRUE(line_wins(answer.line, &why)) << context << ": " << why;
                }
                os_free(answer.line.data);
            }
        }
    }
    // The table must hold both answers many times over to mean anything.
    EXPECT_GT(compared, 400);
    EXPECT_GT(won, 80);
    EXPECT_LT(won, compared);
}

// Boards too big for the first search, so later ones meet the positions the
// earlier ones proved lost: those that are lost (the brute force says so) must
// still be searched whole, and those that are won must still be found won
// (their lines replayed), not passed by as lost.
TEST_F(SolverTest, DecidesBoardsThatTakeSeveralSearches) {
    struct Case {
        u32 restrictions;
        i32 suits, filled, empty;
        f64 seed;
        u8 expected;
    } cases[] = {
        {0, 3, 5, 1, 5000.0, SOLVE_NOT_WINNABLE}, {1, 2, 6, 2, 6985.0, SOLVE_NOT_WINNABLE},
        {5, 3, 6, 2, 7109.0, SOLVE_NOT_WINNABLE}, {0, 3, 5, 2, 6954.0, SOLVE_WINNABLE},
        {1, 2, 6, 2, 6008.0, SOLVE_WINNABLE},     {4, 3, 6, 2, 7078.0, SOLVE_WINNABLE},
    };
    for (const Case &c : cases) {
        deal(small_rules(c.suits, c.filled, c.empty, c.restrictions), c.seed);
        Board dealt = copy_board();
        std::string context = "restrictions " + std::to_string(c.restrictions) + ", seed " + std::to_string(c.seed);
        if (c.expected == SOLVE_NOT_WINNABLE) {
            ASSERT_EQ(brute_force(150000), 0) << context;
            put_board(dealt);
        }
        // Once with room for every position, once in a table that fills and keeps only the lost ones.
        for (u64 bytes : {256ull << 20, 3ull << 20}) {
            put_board(dealt);
            SolverAnswer answer;
            solve(SolverBudget{0, bytes, 3000000, nullptr}, &answer);
            EXPECT_GT(answer.positions, 4096) << context;
            EXPECT_EQ(answer.result, c.expected) << context << ", " << bytes << " bytes";
            EXPECT_LE(answer.peak_bytes, bytes) << context;
            std::string why;
            if (answer.result == SOLVE_WINNABLE) {
                EXPECT_TRUE(line_wins(answer.line, &why)) << context << ": " << why;
            }
            os_free(answer.line.data);
        }
    }
}

// A board laid out by hand where the take-off rule decides the game: slot 0
// holds the Ace of clubs under K..2 of spades, slot 1 K..2 of clubs under the
// Ace of spades. The Ace of spades finishes the spades on slot 0; a finished
// run resting on a foreign card stays there in one mode, and then only an
// empty slot lets it go.
TEST_F(SolverTest, DecidesABoardWhereTheTakeOffRuleMatters) {
    struct Case {
        u32 restrictions;
        i32 empty_slots;
        u8 expected;
    } cases[] = {
        {0, 0, SOLVE_WINNABLE},      {2 | 4, 0, SOLVE_WINNABLE}, {8, 0, SOLVE_NOT_WINNABLE},
        {8 | 1, 0, SOLVE_NOT_WINNABLE}, {8, 1, SOLVE_WINNABLE},     {8 | 1, 1, SOLVE_WINNABLE},
    };
    for (const Case &c : cases) {
        free_slots();
        rules = small_rules(2, 2, c.empty_slots, c.restrictions);
        make_slots();
        Board board(slots.count);
        board[0].push_back(Card{0, CLUBS, ACE});
        for (i32 rank = KING; rank >= NUM_2; rank--) board[0].push_back(Card{0, SPADES, (Rank)rank});
        for (i32 rank = KING; rank >= NUM_2; rank--) board[1].push_back(Card{0, CLUBS, (Rank)rank});
        board[1].push_back(Card{0, SPADES, ACE});
        put_board(board);
        SolverAnswer answer;
        solve(positions_budget(0), &answer);
        EXPECT_EQ(answer.result, c.expected) << "restrictions " << c.restrictions << ", " << c.empty_slots << " empty";
        if (answer.result == SOLVE_WINNABLE) {
            std::string why;
            EXPECT_TRUE(line_wins(answer.line, &why)) << "restrictions " << c.restrictions << ": " << why;
        }
        os_free(answer.line.data);
    }
}

TEST_F(SolverTest, WinsDefaultDealsWithLinesTheMoveCodeAccepts) {
    i32 decided = 0;
    for (i32 seed = 0; seed < 12; seed++) {
        deal(default_rules, 5000.0 + seed * 52.0);
        Board dealt = copy_board();
        SolverAnswer answer;
        solve(positions_budget(300000), &answer);
        if (answer.result != SOLVE_UNDECIDED) decided++;
        if (answer.result == SOLVE_WINNABLE) {
            put_board(dealt);
            std::string why;
            EXPECT_TRUE(line_wins(answer.line, &why)) << "seed " << seed << ": " << why;
        }
        os_free(answer.line.data);
    }
    EXPECT_GT(decided, 6);
}

TEST_F(SolverTest, KeepsToItsBudgetAndStopsWhenCancelled) {
    deal(default_rules, 7777.0);
    SolverAnswer answer;
    solve(positions_budget(1000), &answer);
    EXPECT_EQ(answer.result, SOLVE_UNDECIDED);
    EXPECT_LE(answer.positions, 1000 + 1);
    os_free(answer.line.data);

    // A memory budget below what the board needs decides nothing.
    solve(SolverBudget{0, 4096, 0, nullptr}, &answer);
    EXPECT_EQ(answer.result, SOLVE_UNDECIDED);
    EXPECT_LE(answer.peak_bytes, 4096u);

    // Memory runs out before the positions do: the table stops within the budget.
    rules = default_rules;
    solve(SolverBudget{0, 3u << 20, 0, nullptr}, &answer);
    EXPECT_LE(answer.peak_bytes, 3u << 20);
    os_free(answer.line.data);

    const i32 cancel = 1;
    solve(SolverBudget{0, 256ull << 20, 0, &cancel}, &answer);
    EXPECT_LE(answer.positions, 256 + 1);
    os_free(answer.line.data);
}

TEST_F(SolverTest, AnEmptyBoardIsWonAndOddCardsAreLeftUndecided) {
    deal(small_rules(1, 2, 1, 0), 1.0);
    for (i32 s = 0; s < slots.count; s++) slot_at(s)->count = 0;
    SolverAnswer answer;
    solve(positions_budget(0), &answer);
    EXPECT_EQ(answer.result, SOLVE_WINNABLE);
    EXPECT_EQ(answer.line.count, 0);
    os_free(answer.line.data);

    deal(small_rules(1, 2, 1, 0), 1.0);
    card_at(slot_at(0), 0)->rank = JOKER;
    solve(positions_budget(0), &answer);
    EXPECT_EQ(answer.result, SOLVE_UNDECIDED);
    os_free(answer.line.data);
}

// A big board that no search decides soon is stopped by a newer job: the
// worker then answers the newer one, and only that one.
TEST_F(SolverTest, TheWorkerDropsASolveForANewerOneAndAnswersOffTheCallingThread) {
    RulesConfig big = default_rules;
    big.clubs_stacks = big.spades_stacks = big.hearts_stacks = big.diamonds_stacks = 8;
    big.filled_slots = 20;
    big.empty_slots = 0;
    deal(big, 42.0);
    SolverBudget endless = {0, 256ull << 20, 0, nullptr};
    u32 first = solver_worker_start((const Slot *)slots.data, slots.count, &rules, endless);
    EXPECT_TRUE(solver_worker_busy());

    deal(small_rules(1, 2, 1, 0), 1000.0);
    SolverAnswer direct;
    solve(positions_budget(0), &direct);
    u32 second = solver_worker_start((const Slot *)slots.data, slots.count, &rules, positions_budget(0));
    EXPECT_GT(second, first);
    // The caller's board may change at once: the worker solves its own copy.
    for (i32 s = 0; s < slots.count; s++) slot_at(s)->count = 0;

    u32 job = 0;
    SolverAnswer answer = {};
    ASSERT_TRUE(eventually([&] { return solver_worker_take_answer(&job, &answer); }));
    EXPECT_EQ(job, second);
    EXPECT_EQ(answer.result, direct.result);
    EXPECT_EQ(answer.line.count, direct.line.count);
    EXPECT_FALSE(solver_worker_busy());
    EXPECT_FALSE(solver_worker_take_answer(&job, &answer)) << "an answer is given once";
    os_free(answer.line.data);
    os_free(direct.line.data);

    // A cancelled job gives no answer, and the worker takes the next one.
    deal(big, 43.0);
    solver_worker_start((const Slot *)slots.data, slots.count, &rules, endless);
    solver_worker_cancel();
    EXPECT_FALSE(solver_worker_busy());
    deal(small_rules(1, 2, 1, 0), 1000.0);
    u32 third = solver_worker_start((const Slot *)slots.data, slots.count, &rules, positions_budget(0));
    ASSERT_TRUE(eventually([&] { return solver_worker_take_answer(&job, &answer); }));
    EXPECT_EQ(job, third);
    os_free(answer.line.data);
}

} // namespace
