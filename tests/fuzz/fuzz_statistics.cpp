// The statistics file's reader: any bytes are either a whole record whose
// counts agree, read exactly as written, or refused with a reason and the
// statistics left alone. Each input is also tried with its checksum made
// right, so the fuzzer reaches the checks behind it.
#include "fuzz_glue.h"

#include "game/game_files.h"
#include "game/statistics.h"

static void check_reading(const uint8_t *data, size_t size) {
    const Statistics untouched = {7, 3, 1, 2, 50, 0};
    Statistics read = untouched;
    const char *why = nullptr;
    bool accepted = statistics_from_bytes(data, (i64)size, &read, &why);
    if (!accepted) {
        FUZZ_CHECK(why != nullptr, "a refusal without a reason");
        FUZZ_CHECK(memcmp(&read, &untouched, sizeof read) == 0, "a refused record changed the statistics");
        return;
    }
    FUZZ_CHECK(size == STATISTICS_FILE_BYTES, "took %zu bytes", size);
    FUZZ_CHECK(read.won <= read.played && read.current_streak <= read.best_streak && read.best_streak <= read.won &&
                   read.unfinished <= 1,
               "took counts that disagree: %u played, %u won, streak %u, best %u", read.played, read.won,
               read.current_streak, read.best_streak);
    uint8_t again[STATISTICS_FILE_BYTES];
    statistics_to_bytes(&read, again);
    FUZZ_CHECK(memcmp(again, data, size) == 0, "what was read does not write back as the same bytes");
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
