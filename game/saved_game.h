// With resume_game: the deal on the board and its moves in "saved_game.dat"
// beside the program after every change, and that board again at the next start.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"

extern const char *const SAVED_GAME_FILE_NAME;

// What the file holds. The board itself is not stored: it is the deal's
// cards with the moves made again, so a file can only name boards the rules
// can reach.
struct SavedGame {
    u32 rules_words[7]; // the deck and slot rules it was played under
    u64 seed;
    u64 number;
    bool has_code;
    f64 start_state;
    u64 elapsed_us;
    i32 done;           // moves made and not undone
    i32 move_count;
    const u8 *moves;    // move_count records of three little-endian u32: from, card, to
};

// The first deal of a run: the saved game when resume_game finds one that
// fits, else a fresh deal; also reads the statistics.
void deal_first_game();
// Writes the file for the board as it now is (nothing without resume_game).
void saved_game_changed();

// The file's bytes for the deal on the board; the caller frees them with os_free.
u8 *saved_game_to_bytes(i32 *count);
// False, with *why, for bytes that are not a whole, intact record of this
// version; `moves` then points into bytes.
bool saved_game_from_bytes(const u8 *bytes, i64 count, SavedGame *to, const char **why);
// The words that name the rules a board depends on.
void saved_game_rules_words(u32 words[7]);
