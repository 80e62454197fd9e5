// End-to-end tests of the four move restrictions of the rules file: each one
// refuses a move that the same deal allows without it.
#include "game_fixture.h"

namespace {

// One drag: card is an index into the slot named by from, so size - 2 picks up the last two cards
// together.
struct Gesture {
    int from, card, to;
};

// Finds the moves that show a restriction on this board; the last one is the
// move the restriction changes, the ones before set it up.
using Planner = bool (*)(const Board &board, std::vector<Gesture> *gestures);

// Gives -1 for an empty slot, so the planners test for empty before they use it.
int last_index(const Board &board, int slot) { return (int)board.slots[slot].size() - 1; }

// Kings are passed over because this rule allows them into an empty slot, which would make both
// settings end alike. The source comes from slots 0 to 7 and the target is slot 8, which must be
// empty.
bool plan_non_king_into_empty(const Board &board, std::vector<Gesture> *gestures) {
    for (int s = 0; s < 8; s++)
        if (!board.slots[s].empty() && board.slots[s].back().rank != 13 && board.slots[8].empty()) {
            *gestures = {{s, last_index(board, s), 8}};
            return true;
        }
    return false;
}

bool plan_onto_other_suit(const Board &board, std::vector<Gesture> *gestures) {
    for (int s = 0; s < 8; s++)
        for (int t = 0; t < 8; t++) {
            // back() on an empty slot is undefined, so both slots must hold a card before line
            // ends are compared.
            if (s == t || board.slots[s].empty() || board.slots[t].empty()) continue;
            SeenCard card = board.slots[s].back(), onto = board.slots[t].back();
            // The ranks fit, as with a 7 onto an 8, so that the differing suits alone can make the
            // rule refuse the move.
            if (onto.rank == card.rank + 1 && onto.suit != card.suit) {
                *gestures = {{s, last_index(board, s), t}};
                return true;
            }
        }
    return false;
}

bool plan_mixed_run_into_empty(const Board &board, std::vector<Gesture> *gestures) {
    for (int s = 0; s < 8; s++) {
        int n = (int)board.slots[s].size();
        if (n < 2) continue;
        SeenCard top = board.slots[s][n - 2], last = board.slots[s][n - 1];
        // The last two cards run down in rank but differ in suit, such as an 8 with another suit's
        // 7 on it. Dragging from n - 2 takes both; a single card would not be a mixed run.
        if (last.rank == top.rank - 1 && last.suit != top.suit) {
            *gestures = {{s, n - 2, 8}};
            return true;
        }
    }
    return false;
}

// Two clubs decks over 25 slots: slot 0 alone gets two cards. With a King on
// top of a card that is no King, the other clubs come one by one from their
// own slots to build King to Ace on it.
bool plan_run_on_a_card(const Board &board, std::vector<Gesture> *gestures) {
    if (board.slots[0].size() != 2 || board.slots[0][1].rank != 13 || board.slots[0][0].rank == 13) return false;
    // The same vector is passed for each deal tried, and this planner appends to it, while the
    // others assign a whole new list.
    gestures->clear();
    // Twelve moves, Queen (12) down to Ace (1). Two clubs decks are 26 cards and slot 0 holds a
    // King and one other card, so at least one copy of each lower rank lies alone in a slot. The
    // Ace comes last because it completes the run, and the last move is the one the test compares
    // with and without the rule.
    for (int rank = 12; rank >= 1; rank--) {
        int from = -1;
        for (int s = 1; s < (int)board.slots.size() && from < 0; s++)
            if (board.slots[s].size() == 1 && board.slots[s][0].rank == rank) {
                bool used = false;
                for (const Gesture &g : *gestures) used = used || g.from == s;
                if (!used) from = s;
            }
        if (from < 0) return false;
        // The source slot holds one card, so its index is 0. The plan is made on the dealt board,
        // and slot 0 grows only when the moves are played.
        gestures->push_back({from, 0, 0});
    }
    return true;
}

// One restriction with the setting that can show it. A planner relies on the slot count and the
// deck of its row, so these change together.
struct RestrictionCase {
    const char *name;
    const char *rules; // the deck and slots; the restriction line is added
    const char *key;
    int client_width;
    int slot_count;
    Planner plan;
    // Passed to game_deal_until as the limit on deals; the test fails when plan has accepted none
    // of them.
    int max_deals;
};

// The first row needs a single deal, while the others wait for cards to fall right. For the last
// row an even shuffle puts a King on another card in slot 0 with a chance of 24/26 x 2/25, about 7
// in 100, hence the larger limit.
const RestrictionCase restriction_cases[] = {
    {"only_king_into_empty", "", "only_king_into_empty", 840, 9, plan_non_king_into_empty, 1},
    {"only_same_suit_stacks", "", "only_same_suit_stacks", 840, 9, plan_onto_other_suit, 200},
    {"cannot_move_mixed_suit_stacks", "", "cannot_move_mixed_suit_stacks", 840, 9, plan_mixed_run_into_empty, 200},
    {"only_complete_stack_on_empty",
     "clubs_stacks 2\nspades_stacks 0\nhearts_stacks 0\ndiamonds_stacks 0\nfilled_slots 25\nempty_slots 0\n",
     "only_complete_stack_on_empty", 1920, 25, plan_run_on_a_card, 400},
};

// Sets the one switch that key names and leaves the rest at the defaults of GameRules. A new row
// needs its key here as well: with an unmatched key both rule sets are equal, and the "on" case
// stops at the assertion that the situation shows the rule.
GameRules rules_with(const char *key, bool on) {
    GameRules rules;
    std::string name = key;
    if (name == "only_king_into_empty") rules.only_king_into_empty = on;
    if (name == "only_same_suit_stacks") rules.only_same_suit_stacks = on;
    if (name == "cannot_move_mixed_suit_stacks") rules.cannot_move_mixed_suit_stacks = on;
    if (name == "only_complete_stack_on_empty") rules.only_complete_stack_on_empty = on;
    return rules;
}

} // namespace

class GameRestriction : public GameTest,
                        public ::testing::WithParamInterface<std::tuple<RestrictionCase, bool>> {};

// The model works out the board after each move, the same drag is made in the running game, and
// the window must come to show the model's board. With the restriction off, the same kind of move
// must succeed, which proves that the rule and nothing else refused it.
TEST_P(GameRestriction, DecidesTheMoveThatShowsIt) {
    const RestrictionCase &rule = std::get<0>(GetParam());
    bool restricted = std::get<1>(GetParam());
    ASSERT_TRUE(open_display(rule.client_width + 128, 1024, false));
    // The row's own text is empty or ends in a newline, so the key starts a fresh line, for
    // example "only_king_into_empty 1".
    std::string text = std::string(rule.rules) + rule.key + (restricted ? " 1\n" : " 0\n");
    ASSERT_TRUE(game_write_rules(dir, text.c_str()));
    // 840 is the width the game opens with when no size is remembered, so a state file is written
    // just for the wider case, and before the launch that has to read it.
    if (rule.client_width != 840) {
        ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, rule.client_width, 600));
    }
    ASSERT_TRUE(launch());

    Board board;
    std::vector<Gesture> gestures;
    // The lambda fills gestures from the very board it accepts, so board and gestures belong to
    // the same deal when this returns.
    ASSERT_TRUE(game_deal_until(&run, art, rule.slot_count, &board,
                                [&](const Board &b) { return rule.plan(b, &gestures); }, rule.max_deals))
        << "no deal offered the situation; last " << game_board_text(board);

    GameRules rules = rules_with(rule.key, restricted);
    GameRules unrestricted = rules_with(rule.key, false);
    for (size_t i = 0; i < gestures.size(); i++) {
        const Gesture &g = gestures[i];
        SCOPED_TRACE("move " + std::to_string(i) + " of " + std::to_string(gestures.size()));
        bool won = false;
        Board expected = model_drag(board, g.from, g.card, g.to, rules, &won);
        // Only the last move has to tell the rule apart. With the rule on, the two model boards
        // must differ; with it off, they must be equal. Otherwise the drag would pass without
        // proving anything.
        if (i + 1 == gestures.size()) {
            bool freely_won = false;
            Board freely = model_drag(board, g.from, g.card, g.to, unrestricted, &freely_won);
            ASSERT_EQ(game_boards_equal(expected, freely), !restricted) << "the situation does not show the rule";
        }
        int x = 0, y = 0;
        game_slot_point(board, g.to, rule.client_width, art, &x, &y);
        std::string why;
        // A refused run may not even leave its slot, so game_drag is told whether the model
        // expects the cards to lift.
        bool lifts = model_run_is_movable(board, g.from, g.card, rules);
        ASSERT_TRUE(game_drag(&run, art, board, g.from, g.card, x, y, lifts, &why)) << why;
        Board now;
        Picture window;
        // The predicate stores each reading in now, so the message can show the last board seen
        // when the wait runs out.
        EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
            now = game_read_board(picture, art, rule.slot_count);
            return game_boards_equal(now, expected);
        })) << "\n before " << game_board_text(board) << "\n wanted " << game_board_text(expected)
            << "\n    got " << game_board_text(now);
        // The next move starts from the model's board, not from the one read, so a wrong result in
        // the game also shows in the moves after it.
        board = expected;
    }
}

// Four restrictions times off and on give eight tests.
INSTANTIATE_TEST_SUITE_P(Rules, GameRestriction,
                         ::testing::Combine(::testing::ValuesIn(restriction_cases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<RestrictionCase, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_on" : "_off");
                         });
