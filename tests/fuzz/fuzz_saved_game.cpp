// The saved game's reader and what start-up does with what it takes: any
// bytes are either refused with a reason or give a deal and moves that,
// made again on the deal's board, keep every card of the deck (less whole
// sets taken off) and undo back to the dealt board. Each input is also tried
// with its checksum made right, so the fuzzer reaches the checks behind it.
#include "fuzz_glue.h"

#include <map>

#include "game/cards.h"
#include "game/deal_code.h"
#include "game/game_files.h"
#include "game/history.h"
#include "game/rules.h"
#include "game/saved_game.h"

typedef std::vector<std::vector<uint16_t>> Board;

static Board board_now() {
    Board board;
    for (i32 s = 0; s < slots.count; s++) {
        board.emplace_back();
        for (i32 c = 0; c < slot_at(s)->count; c++) {
            Card card = *card_at(slot_at(s), c);
            board.back().push_back((uint16_t)(card.suit << 8 | card.rank));
        }
    }
    return board;
}

static void check_restoring(const SavedGame &saved) {
    if (!slots.data) make_slots();
    deal_again_as(saved.seed, saved.number, saved.has_code, saved.start_state);
    Board dealt = board_now();
    std::vector<i32> moves((size_t)saved.move_count * 3 + 1);
    for (i32 i = 0; i < 3 * saved.move_count; i++) moves[(size_t)i] = (i32)read_u32_le(saved.moves + 4 * i);
    bool fits = history_replay(moves.data(), saved.move_count, saved.done);
    FUZZ_CHECK(history.done <= history.moves.count, "%d moves done of %d", history.done, history.moves.count);
    if (fits) FUZZ_CHECK(history.moves.count == saved.move_count, "%d moves kept of %d", history.moves.count,
                         saved.move_count);
    // Whatever was made, the board is the deck less whole sets.
    std::map<uint16_t, int> dealt_cards, now_cards;
    for (const auto &slot : dealt) for (uint16_t card : slot) dealt_cards[card]++;
    for (const auto &slot : board_now()) for (uint16_t card : slot) now_cards[card]++;
    for (int suit = CLUBS; suit <= DIAMONDS; suit++) {
        int off = dealt_cards[(uint16_t)(suit << 8 | ACE)] - now_cards[(uint16_t)(suit << 8 | ACE)];
        for (int rank = ACE; rank <= KING; rank++) {
            uint16_t card = (uint16_t)(suit << 8 | rank);
            FUZZ_CHECK(dealt_cards[card] - now_cards[card] == off, "suit %d rank %d: %d dealt, %d now", suit, rank,
                       dealt_cards[card], now_cards[card]);
        }
    }
    while (undo_move()) {}
    FUZZ_CHECK(board_now() == dealt, "undoing every move did not give the dealt board");
}

static void check_reading(const uint8_t *data, size_t size) {
    SavedGame saved;
    const char *why = nullptr;
    if (!saved_game_from_bytes(data, (i64)size, &saved, &why)) {
        FUZZ_CHECK(why != nullptr, "a refusal without a reason");
        return;
    }
    FUZZ_CHECK(saved.done >= 0 && saved.done <= saved.move_count, "done %d of %d", saved.done, saved.move_count);
    FUZZ_CHECK(saved.moves >= data && saved.moves + (size_t)saved.move_count * 12 <= data + size,
               "the moves lie outside the file");
    check_restoring(saved);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_reading(data, size);
    if (size >= GAME_FILE_HEADER_BYTES + GAME_FILE_CHECKSUM_BYTES) {
        std::vector<uint8_t> sealed(data, data + size);
        seal_game_record(sealed.data(), (i64)size, read_u32_le(data), read_u32_le(data + 4));
        check_reading(sealed.data(), size);
    }
    return 0;
}
