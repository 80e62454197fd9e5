// Tests of the readers of the game's own files: the statistics and the saved
// game read back what was written, and refuse every truncation, a changed
// byte, another version and records whose fields disagree.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/cards.h"
#include "game/deal_code.h"
#include "game/game_files.h"
#include "game/history.h"
#include "game/play.h"
#include "game/rules.h"
#include "game/saved_game.h"
#include "game/statistics.h"

namespace {

// A record with its version word changed and sealed again, as another
// version of the game would write it.
std::vector<u8> with_version(std::vector<u8> bytes, u32 magic, u32 version) {
    seal_game_record(bytes.data(), (i64)bytes.size(), magic, version);
    return bytes;
}

TEST(StatisticsFile, ReadsBackWhatItWroteAndRefusesEveryDamage) {
    const Statistics kept = {40, 12, 3, 5, 97, 1};
    std::vector<u8> bytes(STATISTICS_FILE_BYTES);
    statistics_to_bytes(&kept, bytes.data());
    Statistics read = {};
    const char *why = nullptr;
    ASSERT_TRUE(statistics_from_bytes(bytes.data(), (i64)bytes.size(), &read, &why));
    EXPECT_EQ(memcmp(&read, &kept, sizeof kept), 0);

    for (size_t length = 0; length < bytes.size(); length++) {
        EXPECT_FALSE(statistics_from_bytes(bytes.data(), (i64)length, &read, &why)) << "cut to " << length;
    }
    std::vector<u8> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(statistics_from_bytes(longer.data(), (i64)longer.size(), &read, &why));
    for (size_t at = 0; at < bytes.size(); at++) {
        std::vector<u8> changed = bytes;
        changed[at] ^= 0x10;
        EXPECT_FALSE(statistics_from_bytes(changed.data(), (i64)changed.size(), &read, &why)) << "byte " << at;
    }
    std::vector<u8> other = with_version(bytes, 0x54535654, 2);
    EXPECT_FALSE(statistics_from_bytes(other.data(), (i64)other.size(), &read, &why));
    EXPECT_STREQ(why, "another version");

    // Counts no run of the game can reach.
    const Statistics impossible[] = {
        {3, 4, 0, 0, 10, 0}, // more won than played
        {9, 2, 0, 3, 10, 0}, // a streak longer than the wins
        {9, 4, 3, 2, 10, 0}, // the current streak beyond the best
        {9, 0, 0, 0, 10, 0}, // fewest moves without a win
        {9, 2, 1, 1, 0, 0},  // wins without their moves
        {9, 2, 1, 1, 10, 2}, // two deals unfinished at once
        {0, 0, 0, 0, 0, 1},  // an unfinished deal never played
    };
    for (const Statistics &counts : impossible) {
        statistics_to_bytes(&counts, bytes.data());
        EXPECT_FALSE(statistics_from_bytes(bytes.data(), (i64)bytes.size(), &read, &why)) << counts.played;
    }
    EXPECT_EQ(memcmp(&read, &kept, sizeof kept), 0) << "a refused record leaves the statistics alone";
}

class SavedGameFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_rules = rules;
        slots = Array{};
        rules = default_rules;
        make_slots();
        deal_random_state = 4242.0;
        deal_new_game();
    }
    void TearDown() override {
        history_clear();
        for (i32 i = 0; i < slots.count; i++) os_free(slot_at(i)->data);
        os_free(slots.data);
        slots = Array{};
        rules = saved_rules;
    }
    // A few legal moves, the last of them undone.
    void play_some_moves() {
        for (i32 made = 0; made < 4;) {
            bool moved = false;
            for (i32 from = 0; from < slots.count && !moved; from++) {
                i32 card = slot_at(from)->count - 1;
                for (i32 to = 0; to < slots.count && !moved && card >= 0; to++) {
                    if (to != from && slot_at(to)->count > 0 && can_drop_run(from, card, to)) moved = play_move(from, card, to);
                }
            }
            if (!moved) break;
            made++;
        }
        undo_move();
    }
    std::vector<u8> bytes() {
        i32 count = 0;
        u8 *made = saved_game_to_bytes(&count);
        std::vector<u8> result(made, made + count);
        os_free(made);
        return result;
    }
    RulesConfig saved_rules;
};

TEST_F(SavedGameFile, ReadsBackTheDealAndItsMovesAndRefusesEveryDamage) {
    play_some_moves();
    std::vector<u8> file = bytes();
    SavedGame read = {};
    const char *why = nullptr;
    ASSERT_TRUE(saved_game_from_bytes(file.data(), (i64)file.size(), &read, &why)) << why;
    EXPECT_EQ(read.move_count, history.moves.count);
    EXPECT_EQ(read.done, history.done);
    EXPECT_EQ(memcmp(&read.start_state, &current_deal.start_state, sizeof(f64)), 0);
    u32 words[7];
    saved_game_rules_words(words);
    EXPECT_EQ(memcmp(words, read.rules_words, sizeof words), 0);
    const HistoryMove *moves = (const HistoryMove *)history.moves.data;
    for (i32 i = 0; i < read.move_count; i++) {
        EXPECT_EQ(read_u32_le(read.moves + 12 * i), (u32)moves[i].from_slot);
        EXPECT_EQ(read_u32_le(read.moves + 12 * i + 4), (u32)moves[i].card);
        EXPECT_EQ(read_u32_le(read.moves + 12 * i + 8), (u32)moves[i].to_slot);
    }

    for (size_t length = 0; length < file.size(); length++) {
        EXPECT_FALSE(saved_game_from_bytes(file.data(), (i64)length, &read, &why)) << "cut to " << length;
    }
    for (size_t at = 0; at < file.size(); at++) {
        std::vector<u8> changed = file;
        changed[at] ^= 0x01;
        EXPECT_FALSE(saved_game_from_bytes(changed.data(), (i64)changed.size(), &read, &why)) << "byte " << at;
    }
    std::vector<u8> other = with_version(file, 0x47535654, 7);
    EXPECT_FALSE(saved_game_from_bytes(other.data(), (i64)other.size(), &read, &why));
    EXPECT_STREQ(why, "another version");

    // Sealed records whose fields cannot be: more done than made, a count
    // that does not fit the length, a state that cannot deal. The layout:
    // header 0, rules 8, seed 36, number 44, code flag 52, start state 56,
    // elapsed time 64, done 72, move count 76, moves 80.
    struct Field {
        const char *name;
        size_t at;
        u64 value;
        int width;
    };
    const f64 infinite = 1e308 * 10.0;
    u64 infinite_bits;
    memcpy(&infinite_bits, &infinite, sizeof infinite_bits);
    const Field fields[] = {
        {"done beyond the moves", 72, (u64)read.move_count + 1, 4},
        {"count beyond the file", 76, (u64)read.move_count + 1, 4},
        {"code flag of 2", 52, 2, 4},
        {"an infinite state", 56, infinite_bits, 8},
    };
    for (const Field &field : fields) {
        std::vector<u8> changed = file;
        if (field.width == 4) write_u32_le(changed.data() + field.at, (u32)field.value);
        else write_u64_le(changed.data() + field.at, field.value);
        changed = with_version(changed, 0x47535654, 1);
        EXPECT_FALSE(saved_game_from_bytes(changed.data(), (i64)changed.size(), &read, &why)) << field.name;
    }
}

TEST(GameRecord, ChecksumCoversEveryByte) {
    std::vector<u8> record(40, 0);
    seal_game_record(record.data(), (i64)record.size(), 0x01020304, 9);
    u32 version = 0;
    ASSERT_TRUE(game_record_intact(record.data(), (i64)record.size(), 0x01020304, &version));
    EXPECT_EQ(version, 9u);
    EXPECT_FALSE(game_record_intact(record.data(), (i64)record.size(), 0x01020305, &version));
    EXPECT_FALSE(game_record_intact(record.data(), 11, 0x01020304, &version));
}

} // namespace

namespace {

// Deals played, won, left and left open at the end of a run, as the counts see them.
TEST(StatisticsCounts, StreaksBreakOnADealLeftOrClosedUnwon) {
    Statistics saved = statistics;
    bool saved_won = game_won;
    statistics = Statistics{};
    statistics_deal_leaving(); // no deal of an earlier test counts
    auto win_deal = [](i32 moves) {
        game_won = false;
        statistics_move_made(1);
        game_won = true;
        statistics_move_made(moves);
        statistics_move_made(moves); // a redo of the win counts once
        statistics_deal_leaving();
    };
    win_deal(9);
    win_deal(4);
    EXPECT_EQ(statistics.played, 2u);
    EXPECT_EQ(statistics.won, 2u);
    EXPECT_EQ(statistics.current_streak, 2u);
    EXPECT_EQ(statistics.fewest_moves, 4u);
    EXPECT_EQ(statistics.unfinished, 0u);

    game_won = false;
    statistics_move_made(1);
    EXPECT_EQ(statistics.unfinished, 1u);
    statistics_deal_leaving(); // R on a played deal
    EXPECT_EQ(statistics.current_streak, 0u);
    EXPECT_EQ(statistics.best_streak, 2u);

    win_deal(20);
    game_won = false;
    statistics_move_made(1); // the next deal played, then the run ends
    statistics_unfinished_deal_lost();
    EXPECT_EQ(statistics.current_streak, 0u);
    EXPECT_EQ(statistics.unfinished, 0u);
    EXPECT_EQ(statistics.played, 5u);
    EXPECT_EQ(statistics.won, 3u);
    EXPECT_EQ(statistics.fewest_moves, 4u);

    statistics_deal_leaving();
    statistics = saved;
    game_won = saved_won;
}

} // namespace
