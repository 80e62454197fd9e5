// The rules of a game: their defaults, the scanner for the rules file and
// loading that file from the user's settings place or beside the program.
#include "game/rules.h"

#include "app/user_files.h"
#include "base/base_file.h"
#include "base/base_str.h"

const RulesConfig default_rules = {
    1,     // clubs_stacks
    1,     // spades_stacks
    1,     // hearts_stacks
    1,     // diamonds_stacks
    8,     // filled_slots
    1,     // empty_slots
    false, // only_king_into_empty
    false, // only_same_suit_stacks
    false, // cannot_move_mixed_suit_stacks
    false, // only_complete_stack_on_empty
    false, // first_deal_given
    0,     // first_deal
    false, // confirm_new_deal
    false, // keep_statistics
    false, // resume_game
    false, // fit_cards
    false, // winnable_deals_only
};

RulesConfig rules = default_rules;

// TAB, CR and space separate words; LF is not a blank because it ends a line.
static bool is_blank(char c) { return c == '\t' || c == '\r' || c == ' '; }

// Everything but NUL, the blanks and LF belongs to a word.
static bool is_word_byte(char c) { return c != '\0' && c != '\n' && !is_blank(c); }

// The digits of a word as one wrapping 64-bit number, every other byte ignored.
static u64 parse_digits(const char *word, i64 len) {
    u64 n = 0;
    for (i64 i = 0; i < len; i++) {
        if (word[i] >= '0' && word[i] <= '9') n = n * 10 + (u64)(word[i] - '0');
    }
    return n;
}

// Reads the digits of a word in a wrapping 64-bit integer, ignoring every
// other byte; a leading "-" negates the low 32 bits.
static i32 parse_number(const char *word, i64 len) {
    bool negative = len > 0 && word[0] == '-';
    u32 low = (u32)parse_digits(word, len);
    // Negated in unsigned arithmetic so that the most negative value cannot overflow.
    return (i32)(negative ? 0u - low : low);
}

static i32 clamp_count(i32 value, i32 minimum) {
    if (value > 32) value = 32;
    return value < minimum ? minimum : value;
}

static bool key_is(const char *key, i64 len, const char *name) {
    i64 i = 0;
    while (i < len && name[i] != '\0' && key[i] == name[i]) i++;
    return i == len && name[i] == '\0';
}

static void store_rule(RulesConfig *config, const char *key, i64 len, const char *word, i64 word_len) {
    i32 value = parse_number(word, word_len);
    struct CountRule {
        const char *name;
        i32 *field;
        i32 minimum;
    };
    const CountRule counts[] = {
        {"clubs_stacks", &config->clubs_stacks, 0},
        {"spades_stacks", &config->spades_stacks, 0},
        {"hearts_stacks", &config->hearts_stacks, 0},
        {"diamonds_stacks", &config->diamonds_stacks, 0},
        {"filled_slots", &config->filled_slots, 2},
        {"empty_slots", &config->empty_slots, 0},
    };
    struct FlagRule {
        const char *name;
        bool *field;
    };
    const FlagRule flags[] = {
        {"only_king_into_empty", &config->only_king_into_empty},
        {"only_same_suit_stacks", &config->only_same_suit_stacks},
        {"cannot_move_mixed_suit_stacks", &config->cannot_move_mixed_suit_stacks},
        {"only_complete_stack_on_empty", &config->only_complete_stack_on_empty},
        {"confirm_new_deal", &config->confirm_new_deal},
        {"keep_statistics", &config->keep_statistics},
        {"resume_game", &config->resume_game},
        {"fit_cards", &config->fit_cards},
        {"winnable_deals_only", &config->winnable_deals_only},
    };
    for (const CountRule &rule : counts) {
        if (key_is(key, len, rule.name)) *rule.field = clamp_count(value, rule.minimum);
    }
    for (const FlagRule &rule : flags) {
        if (key_is(key, len, rule.name)) *rule.field = value > 0;
    }
    // A deal code is read whole, all its digits, as the code printed for it.
    if (key_is(key, len, "first_deal")) {
        config->first_deal_given = true;
        config->first_deal = parse_digits(word, word_len);
    }
}

void rules_parse(RulesConfig *config, const char *text) {
    const char *p = text;
    for (;;) {
        while (is_blank(*p)) p++;
        if (*p == '\0') return;
        if (*p == '#') {
            while (*p != '\0' && *p != '\n') p++;
            continue;
        }

        // The key; empty when the line ends here, which stores nothing.
        const char *key = p;
        while (is_word_byte(*p)) p++;
        i64 key_len = p - key;

        // The value must stand on the key's line: an LF here gives an empty word.
        bool text_ended = *p == '\0';
        const char *word = p;
        if (!text_ended) {
            while (is_blank(*p)) p++;
            word = p;
            while (is_word_byte(*p)) p++;
            if (*p == '\0') text_ended = true;
        }
        store_rule(config, key, key_len, word, p - word);
        if (text_ended) return;
        p++; // the blank or LF that ended the value word
    }
}

void rules_load() {
    Str path = user_config_path("tarvish_spider.txt", "configs/tarvish_spider.txt");
    Str contents = os_read_entire_file(path);
    os_free_str(&path);
    if (!contents.data) return;

    rules_parse(&rules, contents.data);
    // A deck needs at least one card.
    if (rules.clubs_stacks + rules.spades_stacks + rules.hearts_stacks + rules.diamonds_stacks == 0) {
        rules.clubs_stacks = 1;
    }
    os_free_file_contents(&contents);
}
