// The statistics of played deals, their file and its reader.
#include "game/statistics.h"

#include "base/base_file.h"
#include "base/base_str.h"
#include "game/cards.h"
#include "game/game_files.h"
#include "game/rules.h"

// Keeps running counts of deals and streaks in memory and mirrors them to a small checksummed
// record. Two flags for the deal on the board make its first move and its first win count once
// each, however many moves follow; leaving the deal clears them for the next one. Changes to the
// counts are written out at once, so the record's unfinished mark survives a run that ends
// mid-deal. Loading replaces the counts in memory, so it has to come before the first move is
// counted.
Statistics statistics;
const char *const STATISTICS_FILE_NAME = "statistics.dat";

static const u32 STATISTICS_MAGIC = 0x54535654; // "TVST"
static const u32 STATISTICS_VERSION = 1;

// Whether the deal on the board has counted as played, and as won.
static bool deal_played;
static bool deal_won;

// Without keep_statistics the counts still run in memory, but nothing is written.
static void statistics_save() {
    if (!rules.keep_statistics) return;
    u8 bytes[STATISTICS_FILE_BYTES];
    statistics_to_bytes(&statistics, bytes);
    write_game_file(STATISTICS_FILE_NAME, bytes, STATISTICS_FILE_BYTES);
}

void statistics_move_made(i32 moves_made) {
    bool changed = false;
    if (!deal_played) {
        deal_played = true;
        statistics.played++;
        statistics.unfinished = 1;
        changed = true;
    }
    // Not an else: a first move that also wins passes through both blocks, so unfinished goes to 1
    // and back to 0 before the single save.
    if (game_won && !deal_won) {
        deal_won = true;
        statistics.unfinished = 0;
        statistics.won++;
        statistics.current_streak++;
        if (statistics.current_streak > statistics.best_streak) statistics.best_streak = statistics.current_streak;
        // A win takes a move at the least, even one whose record found no room.
        u32 moves = moves_made > 0 ? (u32)moves_made : 1;
        if (statistics.fewest_moves == 0 || moves < statistics.fewest_moves) statistics.fewest_moves = moves;
        changed = true;
    }
    if (changed) statistics_save();
}

void statistics_deal_leaving() {
    // A won deal keeps its streak, and an untouched one changes nothing, so neither needs a save.
    if (deal_played && !deal_won) {
        statistics.current_streak = 0;
        statistics.unfinished = 0;
        statistics_save();
    }
    deal_played = false;
    deal_won = false;
}

void statistics_unfinished_deal_lost() {
    if (!statistics.unfinished) return;
    statistics.current_streak = 0;
    statistics.unfinished = 0;
    statistics_save();
}

// Sets the flags without touching the counts, so further moves on the deal aren't counted a second
// time.
void statistics_deal_resumed(bool played, bool won) {
    deal_played = played;
    deal_won = won;
}

void statistics_to_bytes(const Statistics *from, u8 *bytes) {
    write_u32_le(bytes + 8, from->played);
    write_u32_le(bytes + 12, from->won);
    write_u32_le(bytes + 16, from->current_streak);
    write_u32_le(bytes + 20, from->best_streak);
    write_u32_le(bytes + 24, from->fewest_moves);
    write_u32_le(bytes + 28, from->unfinished);
    // Comes last, once the counts fill bytes 8 to 31; magic, version and checksum take the other
    // 12 of the 36.
    seal_game_record(bytes, STATISTICS_FILE_BYTES, STATISTICS_MAGIC, STATISTICS_VERSION);
}

bool statistics_from_bytes(const u8 *bytes, i64 count, Statistics *to, const char **why) {
    u32 version = 0;
    // The length is tested first, which keeps the reads below inside the buffer.
    if (count != STATISTICS_FILE_BYTES || !game_record_intact(bytes, count, STATISTICS_MAGIC, &version)) {
        *why = "damaged or not a statistics file";
        return false;
    }
    if (version != STATISTICS_VERSION) {
        *why = "another version";
        return false;
    }
    Statistics read = {read_u32_le(bytes + 8), read_u32_le(bytes + 12), read_u32_le(bytes + 16),
                       read_u32_le(bytes + 20), read_u32_le(bytes + 24), read_u32_le(bytes + 28)};
    // With 5 played and 3 won, a best streak of 4 is refused.
    if (read.won > read.played || read.best_streak > read.won || read.current_streak > read.best_streak ||
        (read.won > 0) != (read.fewest_moves > 0) || read.unfinished > 1 || read.unfinished > read.played) {
        *why = "counts that disagree";
        return false;
    }
    *to = read;
    return true;
}

void statistics_load() {
    if (!rules.keep_statistics) return;
    Str path = game_file_read_path(STATISTICS_FILE_NAME);
    // Asked separately so that a missing file, normal on a first run, isn't set aside as
    // unreadable.
    bool exists = os_path_exists(path);
    Str contents = os_read_entire_file(path);
    os_free_str(&path);
    if (!exists) return;
    const char *why = "unreadable";
    bool read = contents.data && statistics_from_bytes((const u8 *)contents.data, contents.len, &statistics, &why);
    if (contents.data) os_free_file_contents(&contents);
    if (!read) set_aside_game_file(STATISTICS_FILE_NAME, why);
}
