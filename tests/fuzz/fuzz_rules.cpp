// The rules file as the game reads it at set-up, from beside the program:
// whatever the bytes, every count ends in its range, the deck is never empty,
// and a line of its own after any text still takes effect.
#include "fuzz_glue.h"

#include "game/rules.h"

static void check_ranges(const RulesConfig &r) {
    const i32 suits[] = {r.clubs_stacks, r.spades_stacks, r.hearts_stacks, r.diamonds_stacks};
    for (i32 sets : suits) FUZZ_CHECK(sets >= 0 && sets <= 32, "a suit has %d sets", sets);
    FUZZ_CHECK(r.filled_slots >= 2 && r.filled_slots <= 32, "filled_slots is %d", r.filled_slots);
    FUZZ_CHECK(r.empty_slots >= 0 && r.empty_slots <= 32, "empty_slots is %d", r.empty_slots);
    FUZZ_CHECK(suits[0] + suits[1] + suits[2] + suits[3] > 0, "the deck has no card");
}

// Reads `text` as the rules file, starting from the defaults as a start does.
static RulesConfig load_rules_text(const uint8_t *text, size_t size) {
    fuzz_write_program_file("configs/tarvish_spider.txt", "configs", text, size);
    rules = default_rules;
    rules_load();
    return rules;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_ranges(load_rules_text(data, size));

    // The text ends at its first zero byte; a line after it must be read
    // whatever came before (an open comment, a key without value, a CR).
    size_t text_len = 0;
    while (text_len < size && data[text_len] != 0) text_len++;
    std::string extended((const char *)data, text_len);
    extended += "\nfilled_slots 7\nempty_slots\t-9";
    RulesConfig after = load_rules_text((const uint8_t *)extended.data(), extended.size());
    check_ranges(after);
    FUZZ_CHECK(after.filled_slots == 7, "a last line \"filled_slots 7\" gave %d", after.filled_slots);
    FUZZ_CHECK(after.empty_slots == 0, "a last \"empty_slots -9\" gave %d", after.empty_slots);
    return 0;
}
