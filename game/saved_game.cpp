// The saved game: its file's layout, writing it after every change, and
// bringing its board back at the next start by dealing its cards and making
// its moves again.
#include "game/saved_game.h"

#include <string.h>

#include "base/base_file.h"
#include "base/base_str.h"
#include "game/cards.h"
#include "game/deal_code.h"
#include "game/game_files.h"
#include "game/history.h"
#include "game/rules.h"
#include "game/statistics.h"
#include "os/os.h"

const char *const SAVED_GAME_FILE_NAME = "saved_game.dat";

static const u32 SAVED_GAME_MAGIC = 0x47535654; // "TVSG"
static const u32 SAVED_GAME_VERSION = 1;

// While a saved game is being brought back its file stays as it is.
static bool restoring;

// Header, rules words, seed, number, code flag, start state, elapsed time,
// done and move count; then the moves and the checksum.
enum : i32 {
    SAVED_RULES_AT = GAME_FILE_HEADER_BYTES,
    SAVED_SEED_AT = SAVED_RULES_AT + 7 * 4,
    SAVED_NUMBER_AT = SAVED_SEED_AT + 8,
    SAVED_HAS_CODE_AT = SAVED_NUMBER_AT + 8,
    SAVED_START_AT = SAVED_HAS_CODE_AT + 4,
    SAVED_ELAPSED_AT = SAVED_START_AT + 8,
    SAVED_DONE_AT = SAVED_ELAPSED_AT + 8,
    SAVED_COUNT_AT = SAVED_DONE_AT + 4,
    SAVED_MOVES_AT = SAVED_COUNT_AT + 4,
    SAVED_MOVE_BYTES = 12,
    // More moves than any file the game writes needs; a count beyond it is damage.
    SAVED_MOST_MOVES = 1 << 20,
};

void saved_game_rules_words(u32 words[7]) {
    words[0] = (u32)rules.clubs_stacks;
    words[1] = (u32)rules.spades_stacks;
    words[2] = (u32)rules.hearts_stacks;
    words[3] = (u32)rules.diamonds_stacks;
    words[4] = (u32)rules.filled_slots;
    words[5] = (u32)rules.empty_slots;
    words[6] = (u32)rules.only_king_into_empty | (u32)rules.only_same_suit_stacks << 1 |
               (u32)rules.cannot_move_mixed_suit_stacks << 2 | (u32)rules.only_complete_stack_on_empty << 3;
}

u8 *saved_game_to_bytes(i32 *count) {
    i32 moves = history.moves.count;
    *count = SAVED_MOVES_AT + moves * SAVED_MOVE_BYTES + GAME_FILE_CHECKSUM_BYTES;
    u8 *bytes = (u8 *)os_alloc_zeroed((u32)*count);
    if (!bytes) return nullptr;
    u32 words[7];
    saved_game_rules_words(words);
    for (i32 i = 0; i < 7; i++) write_u32_le(bytes + SAVED_RULES_AT + 4 * i, words[i]);
    write_u64_le(bytes + SAVED_SEED_AT, current_deal.seed);
    write_u64_le(bytes + SAVED_NUMBER_AT, current_deal.number);
    write_u32_le(bytes + SAVED_HAS_CODE_AT, current_deal.has_code ? 1 : 0);
    u64 start_bits;
    memcpy(&start_bits, &current_deal.start_state, sizeof start_bits);
    write_u64_le(bytes + SAVED_START_AT, start_bits);
    u64 elapsed = current_deal.earlier_us + (os_get_time_microseconds() - current_deal.dealt_at_us);
    write_u64_le(bytes + SAVED_ELAPSED_AT, elapsed);
    write_u32_le(bytes + SAVED_DONE_AT, (u32)history.done);
    write_u32_le(bytes + SAVED_COUNT_AT, (u32)moves);
    const HistoryMove *made = (const HistoryMove *)history.moves.data;
    for (i32 i = 0; i < moves; i++) {
        u8 *at = bytes + SAVED_MOVES_AT + i * SAVED_MOVE_BYTES;
        write_u32_le(at, (u32)made[i].from_slot);
        write_u32_le(at + 4, (u32)made[i].card);
        write_u32_le(at + 8, (u32)made[i].to_slot);
    }
    seal_game_record(bytes, *count, SAVED_GAME_MAGIC, SAVED_GAME_VERSION);
    return bytes;
}

bool saved_game_from_bytes(const u8 *bytes, i64 count, SavedGame *to, const char **why) {
    u32 version = 0;
    if (!game_record_intact(bytes, count, SAVED_GAME_MAGIC, &version)) {
        *why = "damaged or not a saved game";
        return false;
    }
    if (version != SAVED_GAME_VERSION) {
        *why = "another version";
        return false;
    }
    if (count < SAVED_MOVES_AT + GAME_FILE_CHECKSUM_BYTES) {
        *why = "too short";
        return false;
    }
    u32 moves = read_u32_le(bytes + SAVED_COUNT_AT);
    u32 done = read_u32_le(bytes + SAVED_DONE_AT);
    if (moves > SAVED_MOST_MOVES || done > moves ||
        count != SAVED_MOVES_AT + (i64)moves * SAVED_MOVE_BYTES + GAME_FILE_CHECKSUM_BYTES) {
        *why = "a move list that does not fit the file";
        return false;
    }
    u32 has_code = read_u32_le(bytes + SAVED_HAS_CODE_AT);
    u64 start_bits = read_u64_le(bytes + SAVED_START_AT);
    f64 start;
    memcpy(&start, &start_bits, sizeof start);
    // Only a finite state deals; a code names a seed below 2^53 and a number below its digits.
    bool finite = start >= -1e18 && start <= 1e18;
    u64 seed = read_u64_le(bytes + SAVED_SEED_AT), number = read_u64_le(bytes + SAVED_NUMBER_AT);
    bool code_fits = has_code == 0 || (seed < (1ull << 53) && number < DEAL_CODE_NUMBERS);
    if (has_code > 1 || !finite || !code_fits) {
        *why = "a deal that cannot be";
        return false;
    }
    SavedGame read = {};
    for (i32 i = 0; i < 7; i++) read.rules_words[i] = read_u32_le(bytes + SAVED_RULES_AT + 4 * i);
    read.seed = seed;
    read.number = number;
    read.has_code = has_code == 1;
    read.start_state = start;
    read.elapsed_us = read_u64_le(bytes + SAVED_ELAPSED_AT);
    read.done = (i32)done;
    read.move_count = (i32)moves;
    read.moves = bytes + SAVED_MOVES_AT;
    *to = read;
    return true;
}

void saved_game_changed() {
    if (!rules.resume_game || restoring) return;
    i32 count = 0;
    u8 *bytes = saved_game_to_bytes(&count);
    if (!bytes) return;
    write_game_file(SAVED_GAME_FILE_NAME, bytes, count);
    os_free(bytes);
}

// Deals the saved deal and makes its moves; false, with *why, when the
// file does not fit these rules or its moves do not fit its deal.
static bool restore(const SavedGame *saved, const char **why) {
    u32 words[7];
    saved_game_rules_words(words);
    if (memcmp(words, saved->rules_words, sizeof words) != 0) {
        *why = "saved under other rules";
        return false;
    }
    i32 *moves = (i32 *)os_alloc((u32)(saved->move_count > 0 ? saved->move_count : 1) * 3 * sizeof(i32));
    if (!moves) {
        *why = "too large to read";
        return false;
    }
    for (i32 i = 0; i < 3 * saved->move_count; i++) moves[i] = (i32)read_u32_le(saved->moves + 4 * i);
    deal_again_as(saved->seed, saved->number, saved->has_code, saved->start_state);
    bool fits = history_replay(moves, saved->move_count, saved->done);
    os_free(moves);
    if (!fits) {
        *why = "moves that do not fit its deal";
        return false;
    }
    current_deal.earlier_us = saved->elapsed_us;
    statistics_deal_resumed(history.moves.count > 0, game_won);
    return true;
}

// The saved game when there is one that fits; a file that cannot be used is set aside.
static bool resume_saved_game() {
    Str path = game_file_read_path(SAVED_GAME_FILE_NAME);
    bool exists = os_path_exists(path);
    Str contents = exists ? os_read_entire_file(path) : Str{0, nullptr};
    os_free_str(&path);
    if (!exists) return false;
    const char *why = "unreadable";
    SavedGame saved;
    f64 clock_seed = deal_random_state;
    restoring = true;
    bool resumed = contents.data && saved_game_from_bytes((const u8 *)contents.data, contents.len, &saved, &why) &&
                   restore(&saved, &why);
    restoring = false;
    if (contents.data) os_free_file_contents(&contents);
    if (resumed) return true;
    set_aside_game_file(SAVED_GAME_FILE_NAME, why);
    // The fresh deal is the run's first, from the clock's seed as ever.
    deal_forget_numbering();
    deal_random_state = clock_seed;
    return false;
}

void deal_first_game() {
    statistics_load();
    if (rules.resume_game && resume_saved_game()) return;
    statistics_unfinished_deal_lost();
    deal_new_game();
}
