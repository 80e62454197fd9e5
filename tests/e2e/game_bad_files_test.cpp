// End-to-end table of broken files beside the program: the pictures, the rules
// file, the window state file, the statistics and saved-game files, and a
// folder that cannot be written. Whatever it meets, the game either plays or
// ends naming the picture it cannot use, changes no file but the state file
// and its saved game (a statistics or saved-game file it cannot use it sets
// aside as NAME.bad, saying why), and does the same at the next start.
#include "game_fixture.h"

// From the system's include folder, where its own warnings stay quiet.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int board_top = 20; // the board's top margin, above the first card of every slot

// What the game must do with the broken file.
enum class Outcome {
    plays,      // shows the board that the folder's pictures make and closes with 0
    refuses,    // ends with 1 and a line that names the picture and why
    as_decoded, // plays when the decoder takes the picture, refuses it when not
};

enum class Shape {
    bytes,     // the file holds `bytes`, or what `make` gives where there is one
    missing,   // nothing at the path
    directory, // a folder at the path
    read_only, // the whole program folder cannot be changed
    fixed,     // the file holds `bytes` and cannot be changed
};

struct BadFile {
    const char *name;
    const char *path; // relative to the program folder
    Shape shape;
    Outcome outcome;
    const char *reason;      // of a refusal
    std::vector<int> counts; // of the board that plays: cards in each slot
    std::string bytes = "";
    // Contents made at the time, from the path of the file as it was.
    std::string (*make)(const std::string &original) = nullptr;
    // The rules file of the case, for the files that rules keys turn on.
    const char *rules_text = nullptr;
    // Why the game sets the file aside, as its log line says; none when it uses it.
    const char *set_aside = nullptr;
    const char *told = nullptr; // the start of a line the log of each start holds once
};

// --- contents -------------------------------------------------------------------

std::string read_all(const std::string &path) {
    fs::path file(path);
    return game_read_file(file.parent_path().string(), file.filename().c_str());
}

std::string random_bytes(size_t count, unsigned seed, unsigned char lowest) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &byte : bytes) byte = (char)(lowest + random() % (256u - lowest));
    return bytes;
}

std::string flipped(const std::string &original, size_t at, unsigned char bit) {
    std::string bytes = read_all(original);
    if (at < bytes.size()) bytes[at] = (char)(bytes[at] ^ bit);
    return bytes;
}

// PNG: the width and height words of the header chunk, and its bit depth byte.
const size_t png_size_at = 16, png_bit_depth_at = 24;

std::string truncated(const std::string &original) {
    std::string png = read_all(original);
    return png.substr(0, png.size() / 2);
}

// A bit depth of 9.
std::string flipped_in_the_header(const std::string &original) { return flipped(original, png_bit_depth_at, 1); }

// Chunk checksums go unchecked: the decoder may take it with some pixels changed.
std::string flipped_in_the_pixels(const std::string &original) {
    return flipped(original, read_all(original).size() / 2, 1);
}

std::string random_picture(const std::string &) { return random_bytes(91554, 11, 0); }

std::string claiming_65535_square(const std::string &original) {
    std::string png = read_all(original);
    if (png.size() >= png_size_at + 8) png.replace(png_size_at, 8, std::string("\0\0\xff\xff\0\0\xff\xff", 8));
    return png;
}

// A PNG of 8,192 x 8,192 pixels that repeats the original tile, so that the
// board looks as it does with the small one.
std::string big_tile(const std::string &original) {
    Picture tile;
    if (!game_load_picture(original, &tile) || tile.width <= 0 || tile.height <= 0) return std::string();
    const int side = 8192;
    std::vector<unsigned char> rgba((size_t)side * side * 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            uint32_t pixel = tile.pixels[(size_t)(y % tile.height) * tile.width + x % tile.width];
            unsigned char *out = &rgba[((size_t)y * side + x) * 4];
            out[0] = (unsigned char)(pixel >> 16);
            out[1] = (unsigned char)(pixel >> 8);
            out[2] = (unsigned char)pixel;
            out[3] = (unsigned char)(pixel >> 24);
        }
    std::string png;
    stbi_write_force_png_filter = 0; // the filter search costs more than it saves here
    stbi_write_png_to_func(
        [](void *context, void *data, int size) { ((std::string *)context)->append((const char *)data, size); },
        &png, side, side, 4, rgba.data(), side * 4);
    return png;
}

// Without a zero byte, which would end the text, so that all of it is read.
std::string random_rules(const std::string &) { return random_bytes(10 << 20, 5, 1); }

// A whole record of 1,000 x 700, then 10 MB more.
std::string long_state(const std::string &) {
    return game_window_state_record(1, 0, 0, 1000, 700) + random_bytes(10 << 20, 7, 0);
}

std::string state_of_size(int32_t width, int32_t height) { return game_window_state_record(1, 0, 0, width, height); }

const std::vector<int> default_counts = {7, 7, 7, 7, 6, 6, 6, 6, 0};

// --- the game's own files ---------------------------------------------------------
// The statistics and the saved game: a magic word, a version, the fields and
// an FNV-1a checksum of all bytes before it, every word little-endian.

std::string word32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++) bytes[(size_t)i] = (char)(value >> (8 * i));
    return bytes;
}

std::string word64(uint64_t value) { return word32((uint32_t)value) + word32((uint32_t)(value >> 32)); }

std::string sealed(const std::string &body) {
    uint32_t hash = 2166136261u;
    for (unsigned char byte : body) hash = (hash ^ byte) * 16777619u;
    return body + word32(hash);
}

std::string statistics_record(uint32_t version) {
    return sealed("TVST" + word32(version) + word32(9) + word32(4) + word32(1) + word32(2) + word32(120) + word32(0));
}

// A saved game of the default deck and slots (or `filled` slots) on deal 0
// of seed 4242, with the moves given as (from, card, to).
std::string saved_game_record(uint32_t version, uint32_t filled, const std::vector<uint32_t> &moves) {
    std::string body = "TVSG" + word32(version);
    const uint32_t rules_words[] = {1, 1, 1, 1, filled, 1, 0};
    for (uint32_t word : rules_words) body += word32(word);
    double start = 4242.0;
    uint64_t start_bits;
    memcpy(&start_bits, &start, sizeof start_bits);
    body += word64(4242) + word64(0) + word32(1) + word64(start_bits) + word64(1000000);
    body += word32((uint32_t)(moves.size() / 3)) + word32((uint32_t)(moves.size() / 3));
    for (uint32_t word : moves) body += word32(word);
    return sealed(body);
}

std::string statistics_other_version(const std::string &) { return statistics_record(2); }
std::string statistics_cut_to_35(const std::string &) { return statistics_record(1).substr(0, 35); }
std::string statistics_cut_to_12(const std::string &) { return statistics_record(1).substr(0, 12); }
std::string statistics_random(const std::string &) { return random_bytes(36, 13, 0); }
std::string saved_other_version(const std::string &) { return saved_game_record(9, 8, {}); }
std::string saved_other_rules(const std::string &) { return saved_game_record(1, 7, {}); }
// Slot 70 does not exist.
std::string saved_wild_move(const std::string &) { return saved_game_record(1, 8, {70, 0, 1}); }
std::string saved_cut_short(const std::string &) {
    std::string whole = saved_game_record(1, 8, {});
    return whole.substr(0, whole.size() - 1);
}
std::string saved_cut_to_40(const std::string &) { return saved_game_record(1, 8, {}).substr(0, 40); }
std::string saved_random(const std::string &) { return random_bytes(400, 17, 0); }

const char *const statistics_file = "statistics.dat";
const char *const saved_file = "saved_game.dat";
const char *const keep = "keep_statistics 1\n";
const char *const resume = "resume_game 1\n";
const char *const not_statistics = "damaged or not a statistics file";
const char *const not_saved = "damaged or not a saved game";

const char *const atlas = "cards/magic_pre2.png";
const char *const rules = "configs/tarvish_spider.txt";
const char *const state = "remember.state";
const char *const undecodable = "not a picture the decoder takes";
const char *const not_remembered = "* WARNING * The window size cannot be remembered: writing ";
const char *const holds_too_little = "claims more pixels than the file holds";
const std::string runs_of_128 = std::string("\xff\x01\x02\x03", 4) + "\xff\x01\x02\x03" + "\xff\x01\x02\x03" +
                                "\xff\x01\x02\x03" + "\xff\x01\x02\x03";
const Shape bytes = Shape::bytes;
const Outcome plays = Outcome::plays, refuses = Outcome::refuses;

// Every picture missing; the corruptions for the card atlas, as all four
// pictures go through the same loader; the large real picture as the
// background, which the window then shows unchanged.
const BadFile bad_files[] = {
    {"win_missing", "win/darkness.png", Shape::missing, refuses, "missing", {}},
    {"background_missing", "background/tile.png", Shape::missing, refuses, "missing", {}},
    {"slot_missing", "slot/magic.png", Shape::missing, refuses, "missing", {}},
    {"cards_missing", atlas, Shape::missing, refuses, "missing", {}},
    {"cards_a_directory", atlas, Shape::directory, refuses, "unreadable", {}},
    {"cards_empty", atlas, bytes, refuses, undecodable, {}, ""},
    {"cards_truncated", atlas, bytes, refuses, undecodable, {}, "", truncated},
    {"cards_bit_flipped_in_the_header", atlas, bytes, refuses, undecodable, {}, "", flipped_in_the_header},
    {"cards_bit_flipped_in_the_pixels", atlas, bytes, Outcome::as_decoded, undecodable, default_counts, "",
     flipped_in_the_pixels},
    {"cards_random_bytes", atlas, bytes, refuses, undecodable, {}, "", random_picture},
    {"cards_claiming_65535_square", atlas, bytes, refuses, "too large", {}, "", claiming_65535_square},
    // Headers that claim 6,144 x 24,622 and 65,280 x 6,395 pixels in 19 and 26 bytes.
    {"cards_claiming_151_megapixels", atlas, bytes, refuses, "too large", {},
     std::string("\x89\0\x03\x54\x45\0\x01\0\x2e\x60\x18\x18\0\x18\x2e\x60\x18\x18\x3a", 19)},
    {"cards_claiming_417_megapixels", atlas, bytes, refuses, "too large", {},
     std::string("\x89\0\x03\x54\x45\0\0\0\x80\0\x54\x03\0\xff\xfb\x18\x18\0\x18\0\x15\0\x20\x82\x06\0", 26)},
    {"cards_4_by_0", atlas, bytes, refuses, undecodable, {}, "P6\n4 0\n255\n" + std::string(12, '\x7f')},
    {"background_8192_square", "background/tile.png", bytes, plays, "", default_counts, "", big_tile},
    // Headers whose data cannot hold the pixels they claim: 8192 x 8192 with
    // no pixels at all, and 3086 x 8970 in five runs of 128 pixels.
    {"cards_8192_square_without_pixels", atlas, bytes, refuses, holds_too_little, {}, "P6\n08192 08192\n255\n"},
    {"cards_runs_claiming_3086_by_8970", atlas, bytes, refuses, holds_too_little, {},
     std::string("\0\0\x0a\0\0\0\0\0\0\0\0\0\x0e\x0c\x0a\x23\x18\0", 18) + runs_of_128},
    // A width whose reading overflows the decoder's int.
    {"cards_width_of_10_digits", atlas, bytes, refuses, "too large", {}, "P66666666663\x7f"},

    {"rules_missing", rules, Shape::missing, plays, "", default_counts},
    {"rules_a_directory", rules, Shape::directory, plays, "", default_counts},
    {"rules_10_mb_of_random_bytes", rules, bytes, plays, "", default_counts, "", random_rules},
    // Two slots of the three suits left.
    {"rules_negative", rules, bytes, plays, "", {20, 19}, "filled_slots -5\nempty_slots -3\nclubs_stacks -1\n"},
    // The low 32 bits of 2^31 and of 10^23 are negative.
    {"rules_2_to_the_31", rules, bytes, plays, "", {5, 5, 5, 5, 5, 5, 5, 4},
     "empty_slots 2147483648\nhearts_stacks 2147483648\n"},
    {"rules_10_to_the_23", rules, bytes, plays, "", {20, 19, 0},
     "filled_slots 100000000000000000000000\ndiamonds_stacks 100000000000000000000000\n"},
    {"rules_every_suit_0", rules, bytes, plays, "", {2, 2, 2, 2, 2, 1, 1, 1, 0},
     "clubs_stacks 0 spades_stacks 0 hearts_stacks 0 diamonds_stacks 0\n"},
    // Each suit is held to 32 sets: 1,664 cards in two slots, far below the window.
    {"rules_128_sets_in_2_slots", rules, bytes, plays, "", {832, 832},
     "clubs_stacks 128 spades_stacks 128 hearts_stacks 128 diamonds_stacks 128 filled_slots 2 empty_slots 0\n"},

    {"state_3_bytes", state, bytes, plays, "", default_counts, std::string("\x01\0\0", 3)},
    {"state_10_mb", state, bytes, plays, "", default_counts, "", long_state},
    {"state_a_directory", state, Shape::directory, plays, "", default_counts, "", nullptr, nullptr, nullptr,
     not_remembered},
    {"state_cannot_be_written", state, Shape::fixed, plays, "", default_counts, state_of_size(1000, 700), nullptr,
     nullptr, nullptr, not_remembered},
    {"state_size_0", state, bytes, plays, "", default_counts, state_of_size(0, 0)},
    {"state_size_99", state, bytes, plays, "", default_counts, state_of_size(99, 99)},
    // Nine slots overlap in a window 100 wide, so the 100 is the height.
    {"state_height_100", state, bytes, plays, "", default_counts, state_of_size(840, 100)},
    {"state_size_65535", state, bytes, plays, "", default_counts, state_of_size(65535, 65535)},
    {"state_size_65536", state, bytes, plays, "", default_counts, state_of_size(65536, 65536)},
    {"state_size_2_to_the_31_less_1", state, bytes, plays, "", default_counts, state_of_size(INT32_MAX, INT32_MAX)},
    {"state_size_negative", state, bytes, plays, "", default_counts, state_of_size(-840, -600)},
    {"state_size_nan", state, bytes, plays, "", default_counts, state_of_size(0x7fc00000, 0x7fc00000)},

    {"folder_read_only", "", Shape::read_only, plays, "", default_counts},

    {"statistics_empty", statistics_file, bytes, plays, "", default_counts, "", nullptr, keep, not_statistics},
    {"statistics_cut_to_12", statistics_file, bytes, plays, "", default_counts, "", statistics_cut_to_12, keep,
     not_statistics},
    {"statistics_cut_to_35", statistics_file, bytes, plays, "", default_counts, "", statistics_cut_to_35, keep,
     not_statistics},
    {"statistics_random_bytes", statistics_file, bytes, plays, "", default_counts, "", statistics_random, keep,
     not_statistics},
    {"statistics_other_version", statistics_file, bytes, plays, "", default_counts, "", statistics_other_version,
     keep, "another version"},
    {"statistics_in_a_read_only_folder", statistics_file, Shape::read_only, plays, "", default_counts, "",
     statistics_cut_to_35, keep, not_statistics},
    {"saved_game_empty", saved_file, bytes, plays, "", default_counts, "", nullptr, resume, not_saved},
    {"saved_game_cut_to_40", saved_file, bytes, plays, "", default_counts, "", saved_cut_to_40, resume, not_saved},
    {"saved_game_cut_short_by_1", saved_file, bytes, plays, "", default_counts, "", saved_cut_short, resume,
     not_saved},
    {"saved_game_random_bytes", saved_file, bytes, plays, "", default_counts, "", saved_random, resume, not_saved},
    {"saved_game_other_version", saved_file, bytes, plays, "", default_counts, "", saved_other_version, resume,
     "another version"},
    {"saved_game_of_other_rules", saved_file, bytes, plays, "", default_counts, "", saved_other_rules, resume,
     "saved under other rules"},
    {"saved_game_with_a_move_off_the_board", saved_file, bytes, plays, "", default_counts, "", saved_wild_move,
     resume, "moves that do not fit its deal"},
    {"saved_game_in_a_read_only_folder", saved_file, Shape::read_only, plays, "", default_counts, "",
     saved_other_rules, resume, "saved under other rules"},
};

// --- the folder -------------------------------------------------------------------

// Each file and folder below `dir` by its relative path: a checksum of a
// file's bytes, or that it is a folder. The test's own output files and the
// state file, which the game may rewrite, are left out.
std::map<std::string, std::string> folder_sums(const std::string &dir) {
    std::map<std::string, std::string> sums;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string relative = fs::relative(it->path(), dir).string();
        if (relative == "log.txt" || relative == "stderr.txt") continue;
        if (it->is_directory()) {
            sums[relative] = "folder";
            continue;
        }
        // The game rewrites these, and sets aside a broken saved game or statistics file.
        if (relative == state || relative == saved_file) continue;
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char byte : read_all(it->path().string())) hash = (hash ^ byte) * 1099511628211ull;
        sums[relative] = std::to_string(hash);
    }
    return sums;
}

// Makes a file or folder unchangeable, or undoes that: immutable for root,
// whom permissions do not stop, and without write permission for anyone else.
bool set_read_only(const std::string &path, bool on) {
    if (geteuid() != 0) {
        struct stat info;
        return stat(path.c_str(), &info) == 0 &&
               chmod(path.c_str(), on ? info.st_mode & ~0222u : info.st_mode | 0200u) == 0;
    }
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

// Makes every file and folder in the program folder but the test's output
// files unchangeable, or undoes that.
bool set_folder_read_only(const std::string &dir, bool on) {
    std::vector<std::string> paths = {dir};
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (it->path().parent_path() == dir && (name == "log.txt" || name == "stderr.txt")) continue;
        paths.push_back(it->path().string());
    }
    bool all = !error;
    for (const std::string &path : paths) all = set_read_only(path, on) && all;
    return all;
}

// Whether a new file can be made in the folder.
bool folder_takes_new_files(const std::string &dir) {
    std::string probe = dir + "/probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// Whether the window shows the board of these counts as the pictures in
// `drawn` make it, with the mouse parked: every pixel, where all cards fit in
// the window; else the first card, or the marker, at the top of every slot.
bool shows_board(const Picture &window, const GameArt &drawn, const std::vector<int> &counts, std::string *seen) {
    int slot_count = (int)counts.size();
    int tallest = *std::max_element(counts.begin(), counts.end());
    if (board_top + (tallest - 1) * drawn.card_step + drawn.card_height <= window.height) {
        Board board = game_read_board(window, drawn, slot_count);
        *seen = game_board_text(board);
        if (!board.readable) return false;
        for (int slot = 0; slot < slot_count; slot++)
            if ((int)board.slots[slot].size() != counts[slot]) return false;
        Picture expected = game_render_board(drawn, board, window.width, window.height, false);
        return game_count_differences(window, expected, nullptr, nullptr) == 0;
    }
    Picture top = window;
    top.height = std::min(window.height, board_top + drawn.card_step);
    top.pixels.resize((size_t)top.width * top.height);
    Board board = game_read_board(top, drawn, slot_count);
    *seen = "the slots' tops: " + game_board_text(board);
    if (!board.readable) return false;
    for (int slot = 0; slot < slot_count; slot++)
        if (board.slots[slot].size() != (counts[slot] > 0 ? 1u : 0u)) return false;
    return true;
}

std::string case_name(const ::testing::TestParamInfo<BadFile> &info) { return info.param.name; }

// For GoogleTest's messages and test list, the case by its name.
void PrintTo(const BadFile &c, std::ostream *out) { *out << c.name; }

} // namespace

class GameBadFiles : public GameTest, public ::testing::WithParamInterface<BadFile> {
protected:
    bool read_only = false;
    std::string state_place; // the user's state place the game is given, when it needs one
    std::string fixed;       // the file made unchangeable

    void TearDown() override {
        if (read_only) set_folder_read_only(dir, false);
        if (!fixed.empty()) set_read_only(fixed, false);
        if (!state_place.empty()) {
            unsetenv("XDG_STATE_HOME");
            game_remove_program_dir(state_place);
        }
        GameTest::TearDown();
    }

    // A game that cannot write beside itself writes in the user's state
    // place: a scratch folder of this test's, not the machine's.
    bool give_state_place() {
        char pattern[] = "/tmp/tarvish_e2e_state_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        state_place = pattern;
        return setenv("XDG_STATE_HOME", pattern, 1) == 0;
    }

    // What start `start` must have logged and left of a statistics or saved
    // game file it cannot use; `expected` gets the folder's sums it must leave.
    void expect_set_aside(const BadFile &c, int start, const std::string &original,
                          std::map<std::string, std::string> *expected) {
        std::string log = game_read_log(dir);
        std::string name = c.path;
        if (read_only) {
            std::string line = "Cannot use " + name + " (" + c.set_aside + ") and cannot set it aside\n";
            if (start == 1) {
                EXPECT_NE(log.find(line), std::string::npos) << log;
            }
            return;
        }
        std::string line = "Set aside " + name + " (" + c.set_aside + ") as " + name + ".bad\n";
        if (start == 1) {
            EXPECT_NE(log.find(line), std::string::npos) << log;
            EXPECT_EQ(game_read_file(dir, (name + ".bad").c_str()), original) << "the set-aside file was changed";
            std::map<std::string, std::string> sums = folder_sums(dir);
            expected->erase(name);
            (*expected)[name + ".bad"] = sums[name + ".bad"];
        } else {
            EXPECT_EQ(log.find("Set aside"), std::string::npos) << "the game set aside its own file: " << log;
        }
    }

    // Puts the case's file in place, or makes the folder read-only.
    void break_file(const BadFile &c) {
        std::string path = dir + "/" + c.path;
        std::error_code error;
        switch (c.shape) {
        case Shape::bytes: {
            std::string bytes = c.make ? c.make(path) : c.bytes;
            ASSERT_TRUE(game_write_file(dir, c.path, bytes.data(), bytes.size()));
            break;
        }
        case Shape::missing:
            fs::remove(path, error);
            ASSERT_FALSE(fs::exists(path));
            break;
        case Shape::directory:
            fs::remove(path, error);
            ASSERT_TRUE(fs::create_directories(path));
            break;
        case Shape::fixed:
            ASSERT_TRUE(game_write_file(dir, c.path, c.bytes.data(), c.bytes.size()));
            fixed = path;
            if (!set_read_only(path, true) || game_write_file(dir, c.path, "", 0)) {
                GTEST_SKIP() << "no way here to keep this user from writing a file";
            }
            break;
        case Shape::read_only:
            if (c.make) {
                std::string bytes = c.make(path);
                ASSERT_TRUE(game_write_file(dir, c.path, bytes.data(), bytes.size()));
            }
            // The game's output files are the test's, made before the folder closes.
            ASSERT_TRUE(game_write_file(dir, "log.txt", "", 0) && game_write_file(dir, "stderr.txt", "", 0));
            read_only = true;
            if (!set_folder_read_only(dir, true) || folder_takes_new_files(dir)) {
                GTEST_SKIP() << "no way here to keep this user from writing in a folder: root needs the "
                                "immutable flag, which this file system or this container refuses";
            }
            break;
        }
    }

    // Starts the game and sees it play with the pictures in `drawn`, then closes it.
    void expect_plays(const BadFile &c, const GameArt &drawn) {
        ASSERT_TRUE(launch()) << "no window; exit code " << run.exit_code;
        game_park_mouse(&run);
        Picture window;
        std::string seen;
        EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) {
            return shows_board(p, drawn, c.counts, &seen);
        })) << "last read " << window.width << "x" << window.height << ": " << seen;
        ASSERT_FALSE(game_wait_exit(&run, 0)) << "the game ended with " << run.exit_code;
        ASSERT_TRUE(close_game()) << "still running after the close request";
        EXPECT_EQ(run.exit_code, 0);
        std::string log = game_read_log(dir);
        EXPECT_EQ(log.find("* ERROR *"), std::string::npos) << log;
        if (c.told) {
            size_t first = log.find(c.told);
            EXPECT_NE(first, std::string::npos) << log;
            EXPECT_EQ(log.find(c.told, first + 1), std::string::npos) << "told more than once: " << log;
        }
    }

    // Starts the game and sees it end in time with exit code 1 and the line.
    void expect_refuses(const BadFile &c) {
        game_stop(&run);
        ASSERT_TRUE(game_start(&run, dir));
        ASSERT_TRUE(game_wait_exit(&run, game_wait_ms)) << "still running";
        EXPECT_EQ(run.exit_code, 1);
        std::string log = game_read_log(dir);
        std::string last = std::string("* ERROR * Cannot use the picture ") + c.path + ": " + c.reason + "\n";
        ASSERT_GE(log.size(), last.size()) << log;
        EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    }
};

TEST_P(GameBadFiles, PlaysOrEndsNamingThePictureAndChangesNoFileButTheState) {
    const BadFile &c = GetParam();
    ASSERT_TRUE(open_display(1280, 1024, false));
    if (c.rules_text) {
        ASSERT_TRUE(game_write_rules(dir, c.rules_text));
    }
    if (c.set_aside && c.shape == Shape::read_only) {
        ASSERT_TRUE(give_state_place());
    }
    break_file(c);
    if (HasFatalFailure() || IsSkipped()) return;

    // The board is drawn with the pictures the folder holds now; the test's
    // decoder has no size limit, so it never reads one the game must refuse.
    Outcome outcome = c.outcome;
    GameArt drawn;
    if (outcome != Outcome::refuses) {
        bool decoded = game_load_art_from(dir, &drawn);
        if (outcome == Outcome::as_decoded) outcome = decoded ? Outcome::plays : Outcome::refuses;
        ASSERT_TRUE(outcome == Outcome::refuses || decoded);
    }
    if (c.outcome == Outcome::as_decoded) {
        printf("the decoder %s the picture\n", outcome == Outcome::plays ? "takes" : "refuses");
    }

    std::map<std::string, std::string> before = folder_sums(dir);
    ASSERT_EQ(before.count(game_logged_file_name()), 1u) << "the folder's files were not read";
    std::string original = c.set_aside ? game_read_file(dir, c.path) : std::string();
    for (int start = 1; start <= 2; start++) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (outcome == Outcome::plays) expect_plays(c, drawn);
        else expect_refuses(c);
        if (HasFatalFailure()) return;
        if (c.set_aside) expect_set_aside(c, start, original, &before);
        EXPECT_EQ(folder_sums(dir), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GameBadFiles, ::testing::ValuesIn(bad_files), case_name);
