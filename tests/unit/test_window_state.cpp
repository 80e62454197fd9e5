// Loading and saving the remembered client rectangle.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/window_state.h"
#include "base/base_file.h"
#include "scratch_folder.h"

namespace {

// These tests run the loader and the saver against real files in scratch folders. Loading fills
// the global window_state, and a value the file does not validly supply leaves the field as it
// was, so each load is preceded by setting known defaults. Saving takes its numbers from a Window
// instead, which lets the save test read the raw words first and then load the same file back.
struct StateFileCase {
    const char *name;
    std::vector<u32> words; // written little-endian; empty means no file
    size_t cut_to_bytes;    // 0 keeps all
    i32 width, height;
};

// Each case gets a folder of its own, removed when the test ends.
struct ScratchState {
    // Must stay declared before path, whose initialiser reads it: members are initialised in
    // declaration order.
    std::string folder = make_scratch_folder("tarvish_window_state");
    std::string path = folder + "/remember.state";
    ~ScratchState() { remove_scratch_folder(folder); }
};

TEST(WindowState, LoadTable) {
    // The words are version, x, y, width, height. Width and height are judged separately, so 99 x
    // 720 loads as 840 x 720.
    const StateFileCase cases[] = {
        {"no file", {}, 0, 840, 600},
        {"version 1 is used, position ignored", {1, 10, 20, 1280, 720}, 0, 1280, 720},
        {"width 99 falls back", {1, 0, 0, 99, 720}, 0, 840, 720},
        {"width 100 is accepted", {1, 0, 0, 100, 100}, 0, 100, 100},
        {"minimised 0 x 0", {1, 0, 0, 0, 0}, 0, 840, 600},
        {"version 2 keeps defaults", {2, 0, 0, 1280, 720}, 0, 840, 600},
        {"short file is like none", {1, 0, 0, 1280, 720}, 19, 840, 600},
    };
    for (const StateFileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The global outlives each case: without this reset, the width 99 case would keep 1280
        // from the case before it.
        window_state = {-1, -1, 840, 600};
        ScratchState scratch;
        std::string &path = scratch.path;
        if (!c.words.empty()) {
            std::vector<u8> bytes;
            // Low byte first, whatever the host's order: 1280 becomes 00 05 00 00.
            for (u32 w : c.words)
                for (int i = 0; i < 4; i++) bytes.push_back((u8)(w >> (8 * i)));
            // Cutting 20 bytes to 19 damages only the height, yet the intact width must be ignored
            // as well.
            if (c.cut_to_bytes) bytes.resize(c.cut_to_bytes);
            ASSERT_EQ(os_write_entire_file(Str{(i64)path.size(), path.data()}, (i32)bytes.size(), bytes.data()), 0);
        }
        load_window_state_from(Str{(i64)path.size(), path.data()});
        EXPECT_EQ(window_state.width, c.width);
        EXPECT_EQ(window_state.height, c.height);
    }
}

TEST(WindowState, SaveWritesTwentyBytesOfTheClientRectangle) {
    ScratchState scratch;
    std::string &path = scratch.path;
    Str p = {(i64)path.size(), path.data()};
    Window window = {};
    window.client_x = -1920; // a monitor left of the primary one
    window.client_y = 20;
    window.client_width = 1000;
    window.client_height = 700;
    save_window_state_to(p, &window);

    Str contents = os_read_entire_file(p);
    ASSERT_EQ(contents.len, 20);
    // Signed, so that the negative x reads back as -1920.
    i32 words[5];
    memcpy(words, contents.data, 20);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], -1920);
    EXPECT_EQ(words[2], 20);
    EXPECT_EQ(words[3], 1000);
    EXPECT_EQ(words[4], 700);
    os_free_file_contents(&contents);

    // Cleared so that the values checked below can only have come from the file.
    window_state = {-1, -1, 840, 600};
    load_window_state_from(p);
    EXPECT_EQ(window_state.x, -1920);
    EXPECT_EQ(window_state.width, 1000);
    EXPECT_EQ(window_state.height, 700);
}

// A state that cannot be written is told once, with the system's reason,
// however often the window moves afterwards.
TEST(WindowState, AFailedSaveIsToldOnceWithTheReason) {
    ScratchState scratch;
    std::string path = scratch.folder + "/a folder";
    // A folder already standing at the target path makes the write fail.
    ASSERT_EQ(os_make_directory(Str{(i64)path.size(), path.data()}), 0);
    Window window = {};
    window.client_width = 1000;
    window.client_height = 700;
    testing::internal::CaptureStdout();
    for (int move = 0; move < 3; move++) save_window_state_to(Str{(i64)path.size(), path.data()}, &window);
    std::string log = testing::internal::GetCapturedStdout();

    std::string start = "* WARNING * The window size cannot be remembered: writing " + path + " failed (";
    ASSERT_EQ(log.compare(0, start.size(), start), 0) << log;
    size_t end = log.find(")\n", start.size());
    ASSERT_NE(end, std::string::npos) << log;
    // An empty reason would put the closing bracket exactly at start.size().
    EXPECT_GT(end, start.size()) << "a reason: " << log;
    EXPECT_EQ(log.find_first_of("\r\n", start.size()), end + 1) << log;
    // The bracket and its newline are the last two characters, so the second and third saves
    // printed nothing.
    EXPECT_EQ(log.size(), end + 2) << "one line: " << log;
}

} // namespace
