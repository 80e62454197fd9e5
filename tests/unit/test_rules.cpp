// Tests of the rules file: the scanner's grammar and clamps, its bounds on
// odd input, loading from beside the program and the shipped rules file.
#include <gtest/gtest.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <fstream>
#include <sstream>
#include <string>

#include "game/rules.h"
#include "program_copy.h"

namespace {

// Renders ten values in the column order of the grammar table, with the flags as adjacent digits,
// so default_rules comes out as {1 1 1 1 | filled 8 empty 1 | 0000}. A program copy prints this
// same text and the RulesLoad cases search for it, so a change of format here has to be made in
// those strings too.
std::string describe(const RulesConfig &r) {
    std::ostringstream out;
    out << "{" << r.clubs_stacks << " " << r.spades_stacks << " " << r.hearts_stacks << " "
        << r.diamonds_stacks << " | filled " << r.filled_slots << " empty " << r.empty_slots << " | "
        << r.only_king_into_empty << r.only_same_suit_stacks << r.cannot_move_mixed_suit_stacks
        << r.only_complete_stack_on_empty << "}";
    return out.str();
}

// Two configurations count as equal when their printed text matches, so a field that describe
// leaves out, such as first_deal or keep_statistics, can differ unnoticed. The last test compares
// those fields one by one.
bool same_rules(const RulesConfig &a, const RulesConfig &b) { return describe(a) == describe(b); }

// The parser writes into a copy, so default_rules stays intact between cases. A key the text does
// not mention keeps its default, which is why many rows still expect 8 and 1 for the slots.
RulesConfig parse_from_defaults(const char *text) {
    RulesConfig config = default_rules;
    rules_parse(&config, text);
    return config;
}

// Rows fill RulesConfig by position, so moving or inserting a member among its first ten would
// shift the columns.
struct GrammarCase {
    const char *text;
    RulesConfig expected;
};

// Columns: clubs spades hearts diamonds, filled empty, then the four flags
// (king into empty, same suit, no mixed suits, complete on empty).
const GrammarCase grammar_cases[] = {
    {"", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"filled_slots 1\n", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots 99\n", {1, 1, 1, 1, 32, 1, false, false, false, false}},
    {"empty_slots -3\n", {1, 1, 1, 1, 8, 0, false, false, false, false}},
    {"clubs_stacks 40\n", {32, 1, 1, 1, 8, 1, false, false, false, false}},
    {"spades_stacks 0\nhearts_stacks 5\ndiamonds_stacks 32\n", {1, 0, 5, 32, 8, 1, false, false, false, false}},
    {"only_king_into_empty 2\n", {1, 1, 1, 1, 8, 1, true, false, false, false}},
    {"only_king_into_empty 1 only_king_into_empty -1\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"only_same_suit_stacks 1 only_same_suit_stacks 0\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"cannot_move_mixed_suit_stacks 1 cannot_move_mixed_suit_stacks yes\n",
     {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"cannot_move_mixed_suit_stacks 3\nonly_complete_stack_on_empty 1\n",
     {1, 1, 1, 1, 8, 1, false, false, true, true}},
    // The value must be on the key's line; the number below becomes an unknown key.
    {"empty_slots\n5\n", {1, 1, 1, 1, 8, 0, false, false, false, false}},
    {"empty_slots \t\n5\n", {1, 1, 1, 1, 8, 0, false, false, false, false}},
    {"filled_slots", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots \t ", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots 5", {1, 1, 1, 1, 5, 1, false, false, false, false}},
    {"# filled_slots 5\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"#filled_slots 5\nempty_slots 3\n", {1, 1, 1, 1, 8, 3, false, false, false, false}},
    {"filled_slots 5 # five slots\n", {1, 1, 1, 1, 5, 1, false, false, false, false}},
    {"filled_slots 1#2\n", {1, 1, 1, 1, 12, 1, false, false, false, false}},
    {"filled_slots 5\r\nempty_slots 3\r\n", {1, 1, 1, 1, 5, 3, false, false, false, false}},
    {" \t filled_slots\t\t5 \n\n\nempty_slots 3", {1, 1, 1, 1, 5, 3, false, false, false, false}},
    {"Filled_slots 5\nfilled_slot 5\nfilled_slotss 5\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    // A byte-order mark sticks to the first key.
    {"\xEF\xBB\xBF" "filled_slots 5\nempty_slots 3\n", {1, 1, 1, 1, 8, 3, false, false, false, false}},
    // Control bytes other than TAB, LF and CR are word bytes.
    {"filled_slots\v5\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"filled_slots 4294967302\n", {1, 1, 1, 1, 6, 1, false, false, false, false}},
    {"filled_slots -4294967286\n", {1, 1, 1, 1, 10, 1, false, false, false, false}},
    {"filled_slots -2147483648\n", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots 99999999999999999999999\n", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots 2.5\n", {1, 1, 1, 1, 25, 1, false, false, false, false}},
    {"filled_slots +7\nempty_slots 3-4\n", {1, 1, 1, 1, 7, 32, false, false, false, false}},
    {"filled_slots -\n", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots=5\n", {1, 1, 1, 1, 8, 1, false, false, false, false}},
    {"filled_slots = 5\n", {1, 1, 1, 1, 2, 1, false, false, false, false}},
    {"filled_slots 5 empty_slots 3\n", {1, 1, 1, 1, 5, 3, false, false, false, false}},
    {"filled_slots 5\nfilled_slots 6\n", {1, 1, 1, 1, 6, 1, false, false, false, false}},
};

// The number rows expect digits to be joined across other characters in the word: 2.5 gives 25,
// 1#2 gives 12, and 3-4 gives 34, cut to 32, because a minus after a digit does not negate. Values
// wrap at 32 bits before they are clamped: 4294967302 is 2^32 + 6 and yields 6, while -4294967286
// wraps to 10. A flag is on for a positive number and off for 0, -1 or a word without digits.
TEST(RulesParse, GrammarTable) {
    for (const GrammarCase &c : grammar_cases) {
        RulesConfig actual = parse_from_defaults(c.text);
        EXPECT_TRUE(same_rules(actual, c.expected))
            << "text: \"" << c.text << "\"\nexpected " << describe(c.expected) << "\nactual   " << describe(actual);
    }
}

// filled_slots has a floor of 2 where the other counts may reach 0, so it is checked apart from
// the loop.
bool rules_in_range(const RulesConfig &r) {
    const i32 counts[] = {r.clubs_stacks, r.spades_stacks, r.hearts_stacks, r.diamonds_stacks, r.empty_slots};
    for (i32 count : counts) {
        if (count < 0 || count > 32) return false;
    }
    return r.filled_slots >= 2 && r.filled_slots <= 32;
}

// Random bytes, with keys and digits sprinkled in so that stores happen.
TEST(RulesParse, GarbageKeepsEveryValueInRange) {
    const char *pieces[] = {"filled_slots ", "empty_slots\t", "clubs_stacks ", "-", "9", "#", "\n", "\r"};
    // The fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same texts on each
    // run, so a reported round can be reproduced.
    u32 seed = 12345;
    for (int round = 0; round < 200; round++) {
        std::string text;
        for (int i = 0; i < 400; i++) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte chooses the branch: 40 of its 256 values, about one step in six, append
            // a piece, and each of the eight pieces gets five of those values. Otherwise bits 16
            // to 23 supply a raw byte.
            u32 pick = seed >> 24;
            if (pick < 40) text += pieces[pick % 8];
            else text += (char)(seed >> 16);
        }
        RulesConfig config = default_rules;
        // The random text may contain zero bytes, and as a C string it ends at the first one, so
        // rounds differ in how much of their text counts.
        rules_parse(&config, text.c_str());
        EXPECT_TRUE(rules_in_range(config)) << "round " << round << ": " << describe(config);
    }
}

// Two pages of which the second cannot be touched; null on failure.
char *map_page_before_guard(size_t *page) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    *page = info.dwPageSize;
    char *pages = (char *)VirtualAlloc(nullptr, 2 * *page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old_protection;
    // VirtualProtect fails without a place to store the old protection, so the variable is needed
    // although its value is not used.
    if (pages && !VirtualProtect(pages + *page, *page, PAGE_NOACCESS, &old_protection)) return nullptr;
    return pages;
#else
    *page = (size_t)sysconf(_SC_PAGESIZE);
    char *pages = (char *)mmap(nullptr, 2 * *page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null, so it is turned into null here to let the
    // caller make one check on both systems.
    if (pages == MAP_FAILED || mprotect(pages + *page, *page, PROT_NONE) != 0) return nullptr;
    return pages;
#endif
}

void unmap_pages(char *pages, size_t page) {
#ifdef _WIN32
    (void)page;
    // MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned, and it gives back
    // both pages at once.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, 2 * page);
#endif
}

// The text ends right before an unreadable page, so any read past its zero byte faults.
TEST(RulesParse, NeverReadsPastTheTerminatingZero) {
    size_t page = 0;
    char *pages = map_page_before_guard(&page);
    ASSERT_NE(pages, nullptr);

    // An expected 8 means nothing was stored and the default survived. A 2 means the key was seen
    // without a number, which reads as 0 and is raised to the minimum.
    const struct {
        const char *tail;
        i32 filled_slots;
    } cases[] = {
        {"", 8}, {"filled_slots", 2}, {"filled_slots ", 2}, {"filled_slots\t\r", 2}, {"filled_slots 5", 5},
        {"filled_slots -", 2}, {"#", 8}, {"# filled_slots 5", 8}, {"\n", 8}, {"\xff\x01", 8},
    };
    for (const auto &c : cases) {
        size_t len = strlen(c.tail);
        // Places the zero byte on the last readable byte. With 4096-byte pages, "filled_slots" has
        // length 12, so the text starts at offset 4083, its zero sits at 4095, and offset 4096 is
        // already the guarded page.
        char *text = pages + page - len - 1;
        memcpy(text, c.tail, len + 1);
        RulesConfig config = default_rules;
        rules_parse(&config, text);
        EXPECT_EQ(config.filled_slots, c.filled_slots) << "tail: \"" << c.tail << "\"";
    }
    unmap_pages(pages, page);
}

// The build lays tools/tarvish_spider.txt beside the test program.
TEST(RulesFile, ShippedFileParsesToExactlyTheDefaults) {
    std::ifstream file(this_program_directory() / "configs/tarvish_spider.txt", std::ios::binary);
    ASSERT_TRUE(file) << "configs/tarvish_spider.txt is not beside the test program";
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // Start from values unlike every default, so each key must be present.
    RulesConfig config = {0, 0, 0, 0, 32, 32, true, true, true, true};
    rules_parse(&config, text.c_str());
    EXPECT_TRUE(same_rules(config, default_rules)) << describe(config);
}

// Runs only inside a program copy: loads the rules over an all-zero deck and prints them.
TEST(RulesLoadInCopy, PrintsLoadedRules) {
    if (!running_as_program_copy()) GTEST_SKIP() << "runs inside a program copy only";
    // The suits are zeroed after the defaults are copied, so the printed line shows whether
    // rules_load changed the deck or left it alone.
    rules = default_rules;
    rules.clubs_stacks = rules.spades_stacks = rules.hearts_stacks = rules.diamonds_stacks = 0;
    rules_load();
    printf("loaded rules %s\n", describe(rules).c_str());
}

// Without a file the deck stays at 0 0 0 0. Once a file was read, even an empty one, a deck that
// is still all zero gets one clubs stack, while "spades_stacks 2" already makes a deck and leaves
// clubs at 0.
TEST(RulesLoad, AllZeroDeckRuleOnlyWhenTheFileWasRead) {
    const struct {
        const char *file_text; // null: no rules file
        const char *expected;
    } cases[] = {
        {nullptr, "loaded rules {0 0 0 0 | filled 8 empty 1 | 0000}"},
        {"", "loaded rules {1 0 0 0 | filled 8 empty 1 | 0000}"},
        {"filled_slots 3 hearts_stacks 0", "loaded rules {1 0 0 0 | filled 3 empty 1 | 0000}"},
        {"spades_stacks 2", "loaded rules {0 2 0 0 | filled 8 empty 1 | 0000}"},
    };
    for (const auto &c : cases) {
        // A new copy for each case keeps the rules file of one case from being found by the next.
        std::filesystem::path folder = make_program_copy();
        ASSERT_FALSE(folder.empty());
        if (c.file_text) {
            std::filesystem::create_directory(folder / "configs");
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the copy starts and reads the file.
            std::ofstream(folder / "configs/tarvish_spider.txt", std::ios::binary) << c.file_text;
        }
        std::string output = run_program_copy(folder, "RulesLoadInCopy.*");
        // The expected line is searched for within the output, since the test framework prints its
        // own lines around it. A mismatch does not stop the loop, so the folder is still removed.
        EXPECT_NE(output.find(c.expected), std::string::npos)
            << "file: " << (c.file_text ? c.file_text : "(none)") << "\noutput:\n" << output;
        std::filesystem::remove_all(folder);
    }
}

} // namespace

// The keys beyond the original game: off unless named, and a deal code read
// with every one of its digits.
TEST(RulesParse, TheNewKeysAndTheWholeDealCode) {
    // The given flag tells a named code of 0 from a missing key, which leaves the same 0. In
    // "4242-00003" the hyphen is skipped and the digits join to 424200003, and 2^64 itself wraps
    // to 0 yet still counts as given.
    const struct {
        const char *text;
        bool given;
        u64 code;
        bool confirm, keep, resume;
    } cases[] = {
        {"", false, 0, false, false, false},
        {"first_deal 123456789012345\n", true, 123456789012345ull, false, false, false},
        {"first_deal 0\nconfirm_new_deal 1\n", true, 0, true, false, false},
        {"first_deal 4242-00003 keep_statistics 1 resume_game 7\n", true, 424200003, false, true, true},
        {"first_deal 18446744073709551616\n", true, 0, false, false, false}, // wraps past 2^64
        {"#first_deal 5\nresume_game 0\n", false, 0, false, false, false},
    };
    for (const auto &c : cases) {
        RulesConfig config = default_rules;
        rules_parse(&config, c.text);
        EXPECT_EQ(config.first_deal_given, c.given) << c.text;
        EXPECT_EQ(config.first_deal, c.code) << c.text;
        EXPECT_EQ(config.confirm_new_deal, c.confirm) << c.text;
        EXPECT_EQ(config.keep_statistics, c.keep) << c.text;
        EXPECT_EQ(config.resume_game, c.resume) << c.text;
        // Checks that reading the new keys leaves an older setting at its default.
        EXPECT_EQ(config.filled_slots, 8) << c.text;
    }
}
