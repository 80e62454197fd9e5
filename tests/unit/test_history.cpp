// Tests of undo and redo, deal codes and restarting a deal: random play
// checked against replaying the recorded moves, a completed run taken off and
// put back, a won game undone, and codes that give the same cards again.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "game/cards.h"
#include "game/deal_code.h"
#include "game/history.h"
#include "game/play.h"
#include "game/rules.h"
#include "seeded_random.h"

namespace {

typedef std::vector<std::vector<u32>> Board; // suit << 8 | rank per card, per slot

Board snapshot_board() {
    Board board;
    for (i32 s = 0; s < slots.count; s++) {
        board.emplace_back();
        for (i32 c = 0; c < slot_at(s)->count; c++) {
            Card card = *card_at(slot_at(s), c);
            board.back().push_back((u32)card.suit << 8 | card.rank);
        }
    }
    return board;
}

void set_board(const Board &board) {
    for (i32 s = 0; s < slots.count; s++) {
        slot_at(s)->count = 0;
        for (u32 value : board[s]) {
            Card card = {0, (Suit)(value >> 8), (Rank)(value & 0xFF)};
            array_push(slot_at(s), sizeof(Card), 1, &card);
        }
    }
}

// Every legal move of the board, as (from, card, to).
std::vector<HistoryMove> legal_moves() {
    std::vector<HistoryMove> moves;
    for (i32 from = 0; from < slots.count; from++) {
        for (i32 card = 0; card < slot_at(from)->count; card++) {
            if (!run_is_movable(from, card)) continue;
            for (i32 to = 0; to < slots.count; to++) {
                if (to != from && can_drop_run(from, card, to)) moves.push_back(HistoryMove{from, card, to, 0, 0, 0, 0});
            }
        }
    }
    return moves;
}

class UndoRedo : public ::testing::Test {
protected:
    void SetUp() override {
        saved_rules = rules;
        slots = Array{};
        rules = default_rules;
        make_slots();
    }
    void TearDown() override {
        history_clear();
        for (i32 i = 0; i < slots.count; i++) os_free(slot_at(i)->data);
        os_free(slots.data);
        slots = Array{};
        rules = saved_rules;
    }
    // The board of the deal with the recorded moves that are not undone replayed on it.
    Board replayed(const Board &dealt) {
        std::vector<HistoryMove> moves((HistoryMove *)history.moves.data,
                                       (HistoryMove *)history.moves.data + history.done);
        Board now = snapshot_board();
        set_board(dealt);
        for (const HistoryMove &move : moves) move_run(move.from_slot, move.card, move.to_slot);
        Board result = snapshot_board();
        set_board(now);
        return result;
    }
    RulesConfig saved_rules;
};

TEST_F(UndoRedo, RandomMovesUndosAndRedosAlwaysMatchTheReplayedMoves) {
    const struct {
        const char *name;
        i32 clubs, spades, filled, empty;
        bool same_suit, one_suit_runs;
    } cases[] = {
        {"default deck", 1, 1, 8, 1, false, false},
        {"two suits, many empty slots", 4, 4, 4, 4, false, false},
        {"one-suit moves only", 2, 2, 6, 2, true, true},
    };
    SeededRandom random = {20270104};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rules = default_rules;
        rules.clubs_stacks = c.clubs;
        rules.spades_stacks = c.spades;
        rules.hearts_stacks = rules.diamonds_stacks = 0;
        rules.filled_slots = c.filled;
        rules.empty_slots = c.empty;
        rules.only_same_suit_stacks = c.same_suit;
        rules.cannot_move_mixed_suit_stacks = c.one_suit_runs;
        for (i32 i = 0; i < slots.count; i++) os_free(slot_at(i)->data);
        os_free(slots.data);
        make_slots();
        for (i32 deal = 0; deal < 20; deal++) {
            deal_random_state = (f64)random_between(&random, 0, 400000);
            deal_new_game();
            ASSERT_EQ(history.done, 0);
            ASSERT_EQ(history.moves.count, 0);
            Board dealt = snapshot_board();
            for (i32 step = 0; step < 200; step++) {
                i32 action = (i32)random_between(&random, 0, 9);
                if (action < 2) {
                    bool could = history.done > 0;
                    ASSERT_EQ(undo_move(), could);
                } else if (action < 4) {
                    bool could = history.done < history.moves.count;
                    ASSERT_EQ(redo_move(), could);
                } else {
                    std::vector<HistoryMove> moves = legal_moves();
                    if (moves.empty()) continue;
                    const HistoryMove &move = moves[(size_t)random_between(&random, 0, (i64)moves.size() - 1)];
                    ASSERT_TRUE(play_move(move.from_slot, move.card, move.to_slot));
                    ASSERT_EQ(history.done, history.moves.count) << "a move drops what could be redone";
                }
                ASSERT_EQ(snapshot_board(), replayed(dealt)) << "deal " << deal << " step " << step;
            }
            while (undo_move()) {}
            EXPECT_EQ(snapshot_board(), dealt) << "undoing everything gives the dealt board";
        }
    }
}

TEST_F(UndoRedo, RefusedMovesAreNotRecorded) {
    rules.filled_slots = 2;
    rules.empty_slots = 1;
    for (i32 i = 0; i < slots.count; i++) os_free(slot_at(i)->data);
    os_free(slots.data);
    make_slots();
    set_board({{0x10D, 0x105}, {0x209}, {}});
    const HistoryMove refused[] = {
        {0, 1, 1, 0, 0, 0, 0},  // a 5 onto a 9
        {0, 0, 2, 0, 0, 0, 0},  // K 5 is no run
        {0, 1, 0, 0, 0, 0, 0},  // onto its own slot
        {5, 0, 1, 0, 0, 0, 0},  // no such slot
        {0, 7, 2, 0, 0, 0, 0},  // no such card
        {-1, 0, 2, 0, 0, 0, 0},
    };
    for (const HistoryMove &move : refused) {
        EXPECT_FALSE(play_move(move.from_slot, move.card, move.to_slot)) << move.from_slot << " " << move.card;
    }
    EXPECT_EQ(history.moves.count, 0);
    EXPECT_FALSE(undo_move());
    EXPECT_FALSE(redo_move());
}

// K..2 of spades over a 3 of diamonds in slot 0, the Ace of spades alone in
// slot 1: dropping the Ace takes the run off; undo puts it back as it was.
TEST_F(UndoRedo, UndoPutsBackATakenOffRunAndUndoesTheWin) {
    Board planted(slots.count);
    planted[0].push_back(0x403);
    for (u32 rank = KING; rank >= NUM_2; rank--) planted[0].push_back(0x200 | rank);
    planted[1].push_back(0x201);
    set_board(planted);
    ASSERT_TRUE(play_move(1, 0, 0));
    Board taken = snapshot_board();
    ASSERT_EQ(taken[0], std::vector<u32>{0x403});
    ASSERT_TRUE(undo_move());
    EXPECT_EQ(snapshot_board(), planted);
    ASSERT_TRUE(redo_move());
    EXPECT_EQ(snapshot_board(), taken);

    // The last set leaving wins; undoing the move takes the win back.
    Board last(slots.count);
    for (u32 rank = KING; rank >= NUM_2; rank--) last[3].push_back(0x300 | rank);
    last[5].push_back(0x301);
    set_board(last);
    history_clear();
    game_won = false;
    ASSERT_TRUE(play_move(5, 0, 3));
    ASSERT_TRUE(game_won);
    ASSERT_TRUE(undo_move());
    EXPECT_FALSE(game_won);
    EXPECT_EQ(snapshot_board(), last);
    ASSERT_TRUE(redo_move());
    EXPECT_TRUE(game_won);
}

TEST_F(UndoRedo, ACodeAndARestartGiveTheSameCards) {
    deal_random_state = 7.0;
    deal_new_game();
    u64 first_code = 0, second_code = 0;
    bool coded = deal_code(&first_code);
    deal_new_game();
    Board second = snapshot_board();
    ASSERT_TRUE(deal_code(&second_code));
    f64 start = current_deal.start_state;
    if (coded) {
        EXPECT_EQ(second_code, first_code + 1);
    }

    // The state the code names is the deal's own, to the last bit.
    f64 from_code = deal_state_from_code(second_code / DEAL_CODE_NUMBERS, second_code % DEAL_CODE_NUMBERS,
                                         deal_card_count());
    EXPECT_EQ(memcmp(&from_code, &start, sizeof start), 0) << from_code << " " << start;

    // A move, then a restart: the same cards and the same code, no history.
    std::vector<HistoryMove> moves = legal_moves();
    ASSERT_FALSE(moves.empty());
    ASSERT_TRUE(play_move(moves[0].from_slot, moves[0].card, moves[0].to_slot));
    restart_deal();
    EXPECT_EQ(snapshot_board(), second);
    u64 after_restart = 0;
    ASSERT_TRUE(deal_code(&after_restart));
    EXPECT_EQ(after_restart, second_code);
    EXPECT_EQ(history.moves.count, 0);
}

// Seeds past the sequence's wrap and states with fractions: stepping from a
// code goes through the same doubles as dealing does.
TEST(DealCode, SteppingFromASeedMatchesDealing) {
    const struct {
        u64 seed, number;
        i32 cards;
    } cases[] = {{0, 0, 52}, {12, 3, 52}, {499990, 2, 52}, {9000000, 40, 104}, {123456789, 7, 1664}};
    for (const auto &c : cases) {
        f64 state = (f64)c.seed;
        for (u64 i = 0; i < c.number * (u64)c.cards; i++) {
            state += 1.0;
            if (state >= 500000.0) state -= 499999.13;
        }
        f64 stepped = deal_state_from_code(c.seed, c.number, c.cards);
        EXPECT_EQ(memcmp(&stepped, &state, sizeof state), 0) << c.seed << " " << c.number;
    }
}

} // namespace
