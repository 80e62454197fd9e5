// Tests of the moves: hit testing the board, which runs may be picked up and
// dropped, moving runs and taking off completed King-to-Ace runs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/base_memory.h"
#include "game/cards.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/states.h"

namespace {

// Cards as short texts: rank (A, 2..10, J, Q, K) then suit (C, S, H, D).
const char *const RANK_TEXTS[] = {"?", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
// A letter's place in this string is used as its Suit value, both for reading and for writing
// cards, so the order must match the enum; the '?' fills place 0.
const char SUIT_LETTERS[] = "?CSHD";

// The last character is the suit and whatever stands before it is the rank, so "10D" splits into
// "10" and 'D'. The text must not be empty, since back() needs a character. A rank text that
// matches no table entry leaves the rank at NONE.
Card parse_card(const std::string &text) {
    Card card = {0, NONE, NONE};
    card.suit = (Suit)(std::string(SUIT_LETTERS).find(text.back()));
    for (u8 rank = ACE; rank <= KING; rank++) {
        if (text.substr(0, text.size() - 1) == RANK_TEXTS[rank]) card.rank = rank;
    }
    return card;
}

// The inverse of parse_card. Rank and suit are checked against the tables' ends first, so a card
// with an out-of-range value prints as '?' instead of reading past them.
std::string card_text(Card card) {
    return std::string(card.rank <= KING ? RANK_TEXTS[card.rank] : "?") + (card.suit <= DIAMONDS ? SUIT_LETTERS[card.suit] : '?');
}

// Cards of one suit from rank `high` down to rank `low`.
std::string run_text(char suit, Rank high, Rank low) {
    std::string text;
    // Both ends are included and the separator goes before each card but the first: 'S', THREE
    // down to ACE would give "3S 2S AS". With `high` below `low` the text stays empty.
    for (i32 rank = high; rank >= low; rank--) text += std::string(rank == high ? "" : " ") + RANK_TEXTS[rank] + suit;
    return text;
}

// Replaces what the slot holds: setting the count to 0 drops the old cards but keeps the storage
// for reuse. Words are pushed left to right, so the first becomes card 0 and the last is the one a
// run can be dropped on. An empty text leaves an empty slot.
void set_slot(i32 slot, const std::string &cards) {
    slot_at(slot)->count = 0;
    std::istringstream words(cards);
    std::string word;
    while (words >> word) {
        Card card = parse_card(word);
        array_push(slot_at(slot), sizeof(Card), 1, &card);
    }
}

// Gives the same form that set_slot reads, so expected contents can be compared as plain text; an
// empty slot gives "".
std::string slot_text(i32 slot) {
    std::string text;
    for (i32 i = 0; i < slot_at(slot)->count; i++) text += (i ? " " : "") + card_text(*card_at(slot_at(slot), i));
    return text;
}

// Nine slots of 73 x 103 cards, 25 pixels apart, 17 pixels between slots.
class MovesTest : public testing::Test {
protected:
    // The rules are set before make_slots so that the board gets 8 + 1 = 9 slots. The tests count
    // on this: index 8 is the last slot and 9 is a missing one. The current rules are saved first
    // because they are global and TearDown has to put them back.
    void SetUp() override {
        saved_rules = rules;
        rules = default_rules;
        rules.filled_slots = 8;
        rules.empty_slots = 1;
        make_slots();
        card_width = 73;
        card_height = 103;
        slot_card_step = 25;
        slot_gap = 17;
        // These are globals as well; a win left over from an earlier test would break the checks
        // that game_won is still false.
        game_won = false;
        drag_count = 0;
    }
    // The cards of each slot are freed before the array holding the slots, as their pointers live
    // in that array. A slot may have null data here, which one of the tests sets up on purpose.
    // Clearing `slots` afterwards keeps the freed pointer from being used by a later test.
    void TearDown() override {
        for (i32 i = 0; i < slots.count; i++) {
            if (slot_at(i)->data) os_free(slot_at(i)->data);
        }
        os_free(slots.data);
        slots = Array{};
        rules = saved_rules;
    }

    RulesConfig saved_rules;
};

// The expected numbers follow from a board starting at (20, 20) and a pitch of 73 + 17 = 90, so
// slot 1 starts at x = 110 and slot 8 at 740. The three cards of slot 0 have their tops at y = 20,
// 45 and 70. Right and bottom edges count as inside: x = 93 and y = 173 still hit, x = 94 and y =
// 174 do not.
TEST_F(MovesTest, HitTestFindsStripsFacesMarkersAndNothingInGaps) {
    struct Case {
        const char *name;
        i32 gap, step, mx, my;
        bool found;
        i32 slot, card;
    } cases[] = {
        {"strip of the first card", 17, 25, 25, 25, true, 0, 0},
        {"strip of the second card", 17, 25, 25, 20 + 25, true, 0, 1},
        {"top of the last card", 17, 25, 25, 20 + 50, true, 0, 2},
        {"row card_height below the last card's top", 17, 25, 25, 20 + 50 + 103, true, 0, 2},
        {"one row further down", 17, 25, 25, 20 + 50 + 104, false, 0, 0},
        {"remainder equal to card_width", 17, 25, 20 + 73, 25, true, 0, 0},
        {"first column of the gap beyond", 17, 25, 20 + 74, 25, false, 0, 0},
        {"empty slot marker", 17, 25, 20 + 90 + 10, 20 + 10, true, 1, 0},
        {"bottom row of an empty slot marker", 17, 25, 20 + 90 + 10, 20 + 103, true, 1, 0},
        {"below an empty slot marker", 17, 25, 20 + 90 + 10, 20 + 104, false, 0, 0},
        {"left of the board", 17, 25, 19, 25, false, 0, 0},
        {"above the board", 17, 25, 25, 19, false, 0, 0},
        {"right edge of the last slot", 17, 25, 740 + 73, 25, true, 8, 0},
        {"beyond the last slot", 17, 25, 20 + 9 * 90, 25, false, 0, 0},
        {"zero pitch", -73, 25, 25, 25, false, 0, 0},
        {"zero card step", 17, 0, 25, 25, false, 0, 0},
        {"negative pitch, first pitch's width", -80, 25, 20 + 5, 25, true, 0, 0},
        {"negative pitch, beyond it", -80, 25, 20 + 10, 25, false, 0, 0},
    };
    // Slots 1 and 8 get no cards, so the rows that point at them expect the marker of an empty
    // slot, reported as card 0.
    set_slot(0, "9C 8H 7S");
    // Gap and step change per row to reach odd layouts. A gap of -73 makes the pitch 0 and a step
    // of 0 would divide by zero, so both must report no hit. A gap of -80 makes the pitch -7: an
    // offset of 5 divided by -7 gives 0, which is slot 0, while 10 divided by -7 gives -1, which
    // is no slot.
    for (const Case &c : cases) {
        slot_gap = c.gap;
        slot_card_step = c.step;
        Hit hit = board_hit_test(c.mx, c.my);
        EXPECT_EQ(hit.found, c.found) << c.name;
        // Slot and card are compared just for hits, so the zeros in the rows for misses carry no
        // meaning.
        if (hit.found && c.found) {
            EXPECT_EQ(hit.slot, c.slot) << c.name;
            EXPECT_EQ(hit.card, c.card) << c.name;
        }
    }
}

// The run reaches from the given card to the end of the slot, and each rank must be exactly one
// below the previous. "KS QS 5D 4S" therefore fails from card 0, where 5 follows Queen, but passes
// from card 2. Suits matter only when the rule asks for it.
TEST_F(MovesTest, RunIsMovableWhenRanksFallAndSuitsMatchIfAsked) {
    struct Case {
        const char *cards;
        i32 card;
        bool one_suit_only;
        bool movable;
    } cases[] = {
        {"9C 8H 7S", 0, false, true},
        {"9C 8H 7S", 0, true, false},
        {"9C 8H", 1, true, true}, // the last card alone
        {"9H 8H 7H", 0, true, true},
        {"9C 7H", 0, false, false},
        {"9C 9H", 0, false, false},
        {"7C 8H", 0, false, false},
        {"KS QS 5D 4S", 0, false, false},
        {"KS QS 5D 4S", 2, false, true},
        {"9C 8H", 2, false, false}, // past the last card
        {"", 0, false, false},
    };
    for (const auto &c : cases) {
        set_slot(3, c.cards);
        rules.cannot_move_mixed_suit_stacks = c.one_suit_only;
        EXPECT_EQ(run_is_movable(3, c.card), c.movable) << c.cards << " from " << c.card << " one suit " << c.one_suit_only;
    }
    EXPECT_FALSE(run_is_movable(9, 0));
    EXPECT_FALSE(run_is_movable(-1, 0));
}

// Stored ranks 2, 1 and 0 fall by one and the suits are equal, so the run counts as movable even
// under the one-suit rule. The check compares values and does not ask whether they name real
// cards.
TEST_F(MovesTest, RunIsMovableComparesStoredValuesOfInvalidCards) {
    slot_at(0)->count = 0;
    Card cards[] = {{0, NONE, NUM_2}, {0, NONE, ACE}, {0, NONE, NONE}};
    array_push(slot_at(0), sizeof(Card), 3, cards);
    rules.cannot_move_mixed_suit_stacks = true;
    EXPECT_TRUE(run_is_movable(0, 0));
}

// The decision rests on the run's first card and the target's last one: 9C fits on 10D because 9 +
// 1 = 10, and 8H is measured against 9C in "5D 9C". The King rule applies to empty targets, the
// suit rule to filled ones, so "8H" may go on "9H" although it is no King.
TEST_F(MovesTest, CanDropRunFollowsEachRestriction) {
    struct Case {
        const char *run;
        const char *target;
        bool only_king_into_empty, only_same_suit;
        bool allowed;
    } cases[] = {
        {"9C 8H 7S", "10D", false, false, true},
        {"9C 8H 7S", "10C", false, true, true},
        {"9C 8H 7S", "10D", false, true, false},
        {"9C 8H 7S", "JD", false, false, false},
        {"9C 8H 7S", "9D", false, false, false},
        {"9C 8H 7S", "", false, false, true},
        {"9C 8H 7S", "", true, false, false},
        {"KC QH", "", true, false, true},
        {"8H", "9H", false, true, true},
        {"8H", "9C", false, true, false},
        {"8H", "9C", false, false, true},
        {"8H", "5D 9C", true, true, false},
    };
    for (const auto &c : cases) {
        set_slot(0, c.run);
        set_slot(1, c.target);
        rules.only_king_into_empty = c.only_king_into_empty;
        rules.only_same_suit_stacks = c.only_same_suit;
        EXPECT_EQ(can_drop_run(0, 0, 1), c.allowed)
            << c.run << " onto [" << c.target << "] king " << c.only_king_into_empty << " suit " << c.only_same_suit;
    }
}

// Slot 0 holds cards 0 and 1, so card 2 is the first index past its end. 9C on 10D would be a
// legal drop, which leaves the bad index as the sole reason for refusal in the calls that name it.
TEST_F(MovesTest, CanDropRunRefusesMissingSlotsCardsAndItsOwnSlot) {
    set_slot(0, "9C 8H");
    set_slot(1, "10D");
    EXPECT_FALSE(can_drop_run(0, 0, 0));
    EXPECT_FALSE(can_drop_run(0, 1, 0));
    EXPECT_FALSE(can_drop_run(0, 0, -1));
    EXPECT_FALSE(can_drop_run(0, 0, 9));
    EXPECT_FALSE(can_drop_run(-1, 0, 1));
    EXPECT_FALSE(can_drop_run(9, 0, 1));
    EXPECT_FALSE(can_drop_run(0, 2, 1));
    EXPECT_FALSE(can_drop_run(0, -1, 1));
    EXPECT_FALSE(can_drop_run(2, 0, 1)); // an empty source slot
}

// A run comes off when the last 13 cards go from King to Ace in one suit. With
// only_complete_stack_on_empty set, what lies below counts too: nothing, "KS" or "KH QH", which
// itself falls from a King, lets the run go, while "3D" or "KH JH" keeps it in place.
TEST_F(MovesTest, TakeOffCompleteRunInBothModes) {
    const std::string spades = run_text('S', KING, ACE);
    struct Case {
        std::string cards;
        bool only_on_empty;
        bool taken_off;
        std::string left;
    } cases[] = {
        {spades, false, true, ""},
        {spades, true, true, ""},
        {"3D " + spades, false, true, "3D"},
        {"3D " + spades, true, false, "3D " + spades},
        {"KH QH " + spades, false, true, "KH QH"},
        {"KH QH " + spades, true, true, "KH QH"},
        {"KH JH " + spades, false, true, "KH JH"},
        {"KH JH " + spades, true, false, "KH JH " + spades},
        {"KS " + spades, true, true, "KS"},
        {run_text('S', KING, NUM_2), false, false, run_text('S', KING, NUM_2)},
        {"KS QS JS 10H 9S 8S 7S 6S 5S 4S 3S 2S AS", false, false, "KS QS JS 10H 9S 8S 7S 6S 5S 4S 3S 2S AS"},
        {"QS JS 10S 9S 8S 7S 6S 5S 4S 3S 2S AS", false, false, "QS JS 10S 9S 8S 7S 6S 5S 4S 3S 2S AS"},
        {"", false, false, ""},
    };
    for (const auto &c : cases) {
        set_slot(4, c.cards);
        rules.only_complete_stack_on_empty = c.only_on_empty;
        EXPECT_EQ(take_off_complete_run(4), c.taken_off) << c.cards << " only on empty " << c.only_on_empty;
        // Checked beside the return value because a refusal must leave the slot as it was, and a
        // success must remove exactly the 13 cards and nothing beneath them.
        EXPECT_EQ(slot_text(4), c.left) << c.cards << " only on empty " << c.only_on_empty;
    }
}

// The arguments are source slot, first card and target slot: from card 1 on, 9C 8H 7S go behind
// 10D in the same order and KD stays.
TEST_F(MovesTest, MoveRunAppendsInOrderAndShortensTheSource) {
    set_slot(0, "KD 9C 8H 7S");
    set_slot(1, "4C 10D");
    move_run(0, 1, 1);
    EXPECT_EQ(slot_text(0), "KD");
    EXPECT_EQ(slot_text(1), "4C 10D 9C 8H 7S");
    EXPECT_FALSE(game_won);
}

// The Ace in slot 1 completes the spades in slot 0 in all three rounds; what differs is what else
// lies on the board. Here 5D in slot 2 prevents the win although both slots of the move end up
// empty.
TEST_F(MovesTest, MoveRunTakesOffACompletedRunAndWinsOnlyOnAnEmptyBoard) {
    set_slot(0, run_text('S', KING, NUM_2));
    set_slot(1, "AS");
    set_slot(2, "5D");
    move_run(1, 0, 0);
    EXPECT_EQ(slot_text(0), "");
    EXPECT_EQ(slot_text(1), "");
    EXPECT_FALSE(game_won);

    // Now the 3H under the run is what is left over. It relies on the default rules letting a run
    // come off when it does not start the slot.
    set_slot(0, "3H " + run_text('S', KING, NUM_2));
    set_slot(1, "AS");
    set_slot(2, "");
    move_run(1, 0, 0);
    EXPECT_EQ(slot_text(0), "3H");
    EXPECT_FALSE(game_won);

    // Slot 2 is still empty from the round before, so this run is the last thing on the board and
    // taking it off wins.
    set_slot(0, run_text('S', KING, NUM_2));
    set_slot(1, "AS");
    move_run(1, 0, 0);
    EXPECT_TRUE(game_won);
}

// Cards must not vanish when the target has no room: the source is to be shortened after the
// append has worked, not before. The storage made by make_slots is freed before the slot is
// overwritten, or its pointer would be lost.
TEST_F(MovesTest, MoveRunThatCannotGrowTheTargetKeepsBothSlots) {
    set_slot(0, "KC QC");
    // A slot whose storage could never be made.
    os_free(slot_at(1)->data);
    *slot_at(1) = Slot{0, nullptr, 0};
    move_run(0, 0, 1);
    EXPECT_EQ(slot_text(0), "KC QC");
    EXPECT_EQ(slot_at(1)->count, 0);
    EXPECT_EQ(slot_at(1)->capacity, 0);
    EXPECT_EQ(slot_at(1)->data, nullptr);
}

// In order: a card index past the single 9C, a missing target, a target equal to the source, and a
// negative source. None may change either slot, so checking the texts once after the four calls is
// enough.
TEST_F(MovesTest, MoveRunIgnoresMissingSlotsAndCards) {
    set_slot(0, "9C");
    set_slot(1, "10D");
    move_run(0, 1, 1);
    move_run(0, 0, 9);
    move_run(0, 0, 0);
    move_run(-1, 0, 1);
    EXPECT_EQ(slot_text(0), "9C");
    EXPECT_EQ(slot_text(1), "10D");
}

} // namespace
