// Test fixture for the game's end-to-end tests: one virtual display (with its
// Wine prefix for the Windows program), one program folder and one game
// process per test, cleaned up afterwards.
#pragma once

#include "game_driver.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

enum class Desktop { bare, openbox };

// The default rules' deal: 7,7,7,7,6,6,6,6 cards and an empty slot, 52 distinct cards.
inline void expect_default_deal(const Board &board) {
    std::vector<size_t> counts;
    std::set<int> cards;
    for (const auto &slot : board.slots) {
        counts.push_back(slot.size());
        for (const SeenCard &card : slot) cards.insert(card.suit * 100 + card.rank);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{7, 7, 7, 7, 6, 6, 6, 6, 0})) << game_board_text(board);
    EXPECT_EQ(cards.size(), 52u) << game_board_text(board);
}


inline const char *desktop_name(Desktop desktop) { return desktop == Desktop::bare ? "bare" : "openbox"; }

inline std::string desktop_test_name(const ::testing::TestParamInfo<Desktop> &info) {
    return desktop_name(info.param);
}

class GameTest : public ::testing::Test {
protected:
    VirtualDisplay display{};
    GameRun run;
    GameArt art;
    std::string dir;
    bool window_manager = false;

    void SetUp() override {
        ASSERT_TRUE(game_load_art(&art)) << "pictures missing beside " << game_build_dir();
        ASSERT_TRUE(game_make_program_dir(&dir)) << "cannot make a program folder";
        // The Linux game's user places, so that no rules file of the person
        // running the tests is played; never made while the program folder
        // is writable.
        setenv("XDG_CONFIG_HOME", (dir + "/.user-config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/.user-state").c_str(), 1);
    }

    void TearDown() override {
        game_stop(&run);
        game_close_backend(&run);
        stop_virtual_display(&display);
        EXPECT_TRUE(game_sanitizer_report(dir).empty()) << "the game's sanitizers reported (its stderr below)";
        if (HasFailure()) {
            printf("program folder kept: %s\n--- log ---\n%s\n--- stderr ---\n%s\n", dir.c_str(),
                   game_read_log(dir).c_str(), game_read_file(dir, "stderr.txt").c_str());
        } else {
            game_remove_program_dir(dir);
        }
    }

    // The display for this test, ready for the backend's program; call once, before launching.
    bool open_display(int width, int height, bool with_window_manager) {
        window_manager = with_window_manager;
        return start_virtual_display(&display, width, height, with_window_manager, false) &&
               game_open_backend(&run);
    }

    // Rules and a window for one set of clubs dealt a card a slot over 13
    // slots, in a 1200 x 700 client: building the finished run wins.
    bool write_clubs_over_13_slots() {
        return game_write_rules(dir, "clubs_stacks 1\nspades_stacks 0\nhearts_stacks 0\ndiamonds_stacks 0\n"
                                     "filled_slots 13\nempty_slots 0\n") &&
               game_write_window_state(dir, 1, 0, 0, 1200, 700);
    }

    // Starts the game in the program folder and waits for its window.
    bool launch() {
        if (run.display) game_stop(&run);
        return game_start(&run, dir) && game_find_window(&run) && game_focus(&run, window_manager);
    }

    // Asks the window to close the way this desktop does it and waits for the exit.
    bool close_game() {
        game_ask_to_close(&run, window_manager);
        return game_wait_exit(&run, game_wait_ms);
    }

    int slot_count_default() const { return 9; }
};

class GameDesktopTest : public GameTest, public ::testing::WithParamInterface<Desktop> {
protected:
    bool open_desktop(int width, int height) { return open_display(width, height, GetParam() == Desktop::openbox); }
};
