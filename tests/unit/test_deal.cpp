// Tests of the slots and the deal: card counts per slot, whole decks, the
// random sequence's determinism and wrap, the index clamp and the names.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <map>
#include <utility>
#include <vector>

#include "game/cards.h"
#include "game/rules.h"

namespace {

typedef std::vector<std::vector<std::pair<int, int>>> Board; // (suit, rank) per card, per slot

Board snapshot_board() {
    Board board;
    for (i32 s = 0; s < slots.count; s++) {
        board.emplace_back();
        for (i32 c = 0; c < slot_at(s)->count; c++) {
            Card card = *card_at(slot_at(s), c);
            board.back().emplace_back(card.suit, card.rank);
        }
    }
    return board;
}

// Occurrences of each (suit, rank) on the board.
std::map<std::pair<int, int>, int> count_cards() {
    std::map<std::pair<int, int>, int> counts;
    for (const auto &slot : snapshot_board()) {
        for (const auto &card : slot) counts[card]++;
    }
    return counts;
}

std::vector<i32> slot_counts() {
    std::vector<i32> counts;
    for (i32 s = 0; s < slots.count; s++) counts.push_back(slot_at(s)->count);
    return counts;
}

// Every card of `sets` sets of each suit appears exactly `sets` times.
void expect_whole_deck(int sets) {
    auto counts = count_cards();
    EXPECT_EQ(counts.size(), 52u);
    for (int suit = CLUBS; suit <= DIAMONDS; suit++) {
        for (int rank = ACE; rank <= KING; rank++) EXPECT_EQ((counts[{suit, rank}]), sets) << suit << "/" << rank;
    }
}

// A board made for chosen rules; the slots are released afterwards.
class Deal : public ::testing::Test {
protected:
    void SetUp() override {
        slots = Array{}; // whatever an earlier test left is not ours to free
        use_rules(default_rules);
    }
    void TearDown() override {
        free_slots();
        rules = default_rules;
    }

    void use_rules(const RulesConfig &config) {
        free_slots();
        rules = config;
        make_slots();
    }
    static void free_slots() {
        for (i32 s = 0; s < slots.count; s++) os_free(slot_at(s)->data);
        if (slots.data) os_free(slots.data);
        slots = Array{};
    }
};

TEST_F(Deal, MakesEmptySlotsWithRoomForCards) {
    EXPECT_EQ(slots.count, 9);
    EXPECT_EQ(slots.capacity, 16);
    for (i32 s = 0; s < slots.count; s++) {
        EXPECT_EQ(slot_at(s)->count, 0);
        EXPECT_EQ(slot_at(s)->capacity, 128);
    }
    RulesConfig widest = default_rules;
    widest.filled_slots = 32;
    widest.empty_slots = 32;
    use_rules(widest);
    EXPECT_EQ(slots.count, 64);
    EXPECT_EQ(slots.capacity, 64);
}

TEST_F(Deal, DefaultRulesDealTheWholeDeckRoundRobin) {
    deal_random_state = 4321.0;
    deal_new_game();
    EXPECT_EQ(slot_counts(), (std::vector<i32>{7, 7, 7, 7, 6, 6, 6, 6, 0}));
    expect_whole_deck(1);
    for (i32 s = 0; s < slots.count; s++) {
        for (i32 c = 0; c < slot_at(s)->count; c++) EXPECT_EQ(card_at(slot_at(s), c)->reserved, 0);
    }
}

TEST_F(Deal, SlotCountsFollowTheRules) {
    const struct {
        RulesConfig config;
        std::vector<i32> counts;
    } cases[] = {
        {{1, 1, 1, 1, 2, 1, false, false, false, false}, {26, 26, 0}},
        {{0, 1, 0, 0, 8, 0, false, false, false, false}, {2, 2, 2, 2, 2, 1, 1, 1}},
        {{0, 0, 2, 0, 3, 2, false, false, false, false}, {9, 9, 8, 0, 0}},
    };
    for (const auto &c : cases) {
        use_rules(c.config);
        deal_new_game();
        EXPECT_EQ(slot_counts(), c.counts) << "filled " << c.config.filled_slots;
    }
}

TEST_F(Deal, LargestDeckHoldsEveryCardThirtyTwoTimes) {
    use_rules({32, 32, 32, 32, 32, 32, false, false, false, false});
    deal_new_game();
    std::vector<i32> expected(32, 52);
    expected.resize(64, 0);
    EXPECT_EQ(slot_counts(), expected);
    expect_whole_deck(32);
}

// The first draw takes index trunc(frac(sin(s + 1) * 10000) * 52) of the deck
// in suit-then-rank order; the deck's last card (the King of diamonds) then
// fills that gap, which decides the second draw. The starts give a second
// index after the first, equal to it and before it; the last one tells a
// double-precision sine from a single-precision one.
TEST_F(Deal, FirstDrawsFollowTheSineSequence) {
    auto deck_card = [](int index) { return std::make_pair(index / 13 + CLUBS, index % 13 + ACE); };
    auto fraction = [](f64 state) {
        f64 r = sin(state) * 10000.0;
        return r - floor(r);
    };
    for (f64 start : {2.0, 28.0, 777.0, 123456.789}) {
        deal_random_state = start;
        deal_new_game();
        int first = (int)(fraction(start + 1.0) * 52);
        int second = (int)(fraction(start + 2.0) * 51);
        Board board = snapshot_board();
        EXPECT_EQ(board[0][0], deck_card(first)) << "start " << start;
        EXPECT_EQ(board[1][0], second == first ? deck_card(51) : deck_card(second)) << "start " << start;
    }
}

TEST_F(Deal, SameStateGivesSameBoardAndContinuingDiffers) {
    deal_random_state = 98765.25;
    deal_new_game();
    Board first = snapshot_board();
    deal_new_game();
    Board continued = snapshot_board();
    deal_random_state = 98765.25;
    deal_new_game();
    EXPECT_EQ(snapshot_board(), first);
    EXPECT_NE(continued, first);
}

TEST_F(Deal, EveryStateGivesAPermutation) {
    for (int i = 0; i < 300; i++) {
        deal_random_state = i * 1733.71;
        deal_new_game();
        auto counts = count_cards();
        bool permutation = counts.size() == 52;
        for (const auto &entry : counts) permutation = permutation && entry.second == 1;
        EXPECT_TRUE(permutation) << "state " << i * 1733.71;
    }
}

TEST_F(Deal, StateAdvancesByOnePerCardAndWraps) {
    const struct {
        RulesConfig config;
        f64 start;
        f64 end;
    } cases[] = {
        {default_rules, 1000.5, 1052.5},
        {{1, 0, 0, 0, 8, 1, false, false, false, false}, 499986.0, 499999.0}, // stays below the wrap
        {{1, 0, 0, 0, 8, 1, false, false, false, false}, 499987.0, 499999.0 + 1.0 - 499999.13},
        {{1, 0, 0, 0, 8, 1, false, false, false, false}, 499999.5, 499999.5 + 1.0 - 499999.13 + 12.0},
    };
    for (const auto &c : cases) {
        use_rules(c.config);
        deal_random_state = c.start;
        deal_new_game();
        EXPECT_NEAR(deal_random_state, c.end, 1e-6) << "start " << c.start;
    }
}

TEST_F(Deal, ResetsTheGameStateAndClearsTheBoard) {
    deal_new_game();
    game_won = true;
    drag_count = 3;
    drag_slot = 2;
    use_rules({0, 0, 0, 0, 8, 1, false, false, false, false});
    const f64 start = 55.0;
    deal_random_state = start;
    deal_new_game();
    EXPECT_FALSE(game_won);
    EXPECT_EQ(drag_count, 0);
    EXPECT_EQ(drag_slot, 2);
    EXPECT_EQ(slot_counts(), std::vector<i32>(9, 0));
    EXPECT_EQ(deal_random_state, start);
}

// Rules widened after the slots were made must not deal past the last slot.
TEST_F(Deal, DealsOnlyIntoSlotsThatExist) {
    use_rules({1, 1, 1, 1, 2, 0, false, false, false, false});
    rules.filled_slots = 8;
    deal_new_game();
    EXPECT_EQ(slot_counts(), (std::vector<i32>{26, 26}));
}

TEST(DealDrawIndex, StaysInsideTheDeck) {
    const struct {
        f64 r;
        i32 remaining;
        i32 expected;
    } cases[] = {
        {0.0, 52, 0},       {0.5, 52, 26},   {1234.999, 10, 9}, {-0.25, 4, 3},
        {-1e-20, 52, 51},   {-1e-20, 1, 0},  {-1e-300, 1664, 1663}, {9999.75, 1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(deal_draw_index(c.r, c.remaining), c.expected) << "r " << c.r << " remaining " << c.remaining;
    }
}

TEST(CardNames, NameEveryEnumeratorAndNoneOutside) {
    const struct {
        u8 value;
        const char *suit;
        const char *rank;
    } cases[] = {
        {0, "NONE", "NONE"},   {1, "CLUBS", "ACE"},  {2, "SPADES", "NUM_2"}, {3, "HEARTS", "NUM_3"},
        {4, "DIAMONDS", "NUM_4"}, {5, "NONE", "NUM_5"}, {7, "NONE", "NUM_7"}, {10, "NONE", "NUM_10"},
        {11, "NONE", "JACK"},  {12, "NONE", "QUEEN"}, {13, "NONE", "KING"}, {14, "NONE", "JOKER"},
        {15, "NONE", "NONE"},  {200, "NONE", "NONE"}, {255, "NONE", "NONE"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(suit_name(c.value), c.suit) << (int)c.value;
        EXPECT_STREQ(rank_name(c.value), c.rank) << (int)c.value;
    }
}

} // namespace
