// Games played and won over the run, and with keep_statistics over every
// run, in "statistics.dat" beside the program.
#pragma once

#include "base/base_types.h"

struct Statistics {
    u32 played;         // deals on which a move was made
    u32 won;
    u32 current_streak; // wins in a row up to the deal on the board
    u32 best_streak;
    u32 fewest_moves;   // moves of the shortest win; 0 before the first
    u32 unfinished;     // 1 while a played deal is neither won nor left: a run
                        // that ends on it loses it at the next start
};

extern Statistics statistics;
extern const char *const STATISTICS_FILE_NAME;

// A move was made on the deal on the board (game_won tells whether it won):
// its first move counts the deal as played, its first win as won.
void statistics_move_made(i32 moves_made);
// The deal on the board is left for another or dealt again; one played and
// not won ends the streak.
void statistics_deal_leaving();
// A deal of an earlier run is back on the board, counted then as played or won.
void statistics_deal_resumed(bool played, bool won);
// With keep_statistics: reads the file, setting aside one that cannot be read.
void statistics_load();
// The first deal of a run is not the deal the last run ended on: a played
// deal left unfinished then counts as lost.
void statistics_unfinished_deal_lost();

// The file's bytes: STATISTICS_FILE_BYTES of magic, version, the six counts
// and a checksum.
enum : i32 { STATISTICS_FILE_BYTES = 36 };
void statistics_to_bytes(const Statistics *from, u8 *bytes);
// False, leaving *to alone, for bytes that are not a whole record of this
// version with counts that agree; *why then says what is wrong.
bool statistics_from_bytes(const u8 *bytes, i64 count, Statistics *to, const char **why);
