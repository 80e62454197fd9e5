// Drives the built game from outside for end-to-end tests: program folders,
// starting and stopping the process, finding its window, real X input through
// XTest, and reading the board back from the window's pixels.
#pragma once

// Xlib stays out of this header: its macros (None, True, Bool) break GoogleTest.

#include <stdint.h>

#include <string>
#include <vector>

// Generous limits for anything that waits on the game; reaching one is a failure.
const int game_wait_ms = 15000;

const char *const game_title = "Tarvish Solitaire  |  0.8";

// Pixels of a picture file (0xAARRGGBB) or of the window (0x00RRGGBB).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct SeenCard {
    int suit; // 1 clubs, 2 spades, 3 hearts, 4 diamonds
    int rank; // 1 Ace .. 13 King
};

// The board as read from the window: the cards of every slot, first card first.
struct Board {
    bool readable = false; // false when some slot shows something that is not a card pile
    std::vector<std::vector<SeenCard>> slots;
};

// The pictures the game draws with, read from the build folder.
struct GameArt {
    Picture atlas;
    Picture tile;
    Picture marker;
    Picture win;
    int card_width = 0;
    int card_height = 0;
    int card_step = 0;
};

struct _XDisplay; // an Xlib connection

struct GameRun {
    std::string dir;   // program folder, ends without a slash
    std::string output_dir; // where log.txt and stderr.txt go; the program folder when empty
    std::string program;    // the Linux program to start instead of the program folder's, such as an installed one
    std::string wine_prefix; // the display's Wine prefix, for the Windows program
    std::vector<std::string> launcher; // a program and its arguments that start the Linux game, such as valgrind
    _XDisplay *redirecting = nullptr; // under Wine: keeps the windows' pictures whole off screen
    int pid = 0;
    bool exited = false;
    int exit_code = -1; // exit status, or 128 + signal
    _XDisplay *display = nullptr;
    unsigned long client = 0; // the window that carries the title
    unsigned long frame = 0;  // its top-level ancestor (the client itself without a manager)
};

struct Rect32 {
    int x, y, w, h;
};

// --- the backend under test ------------------------------------------------------
// The scenarios run against the Linux game, or, when TARVISH_E2E_WINDOWS_BIN
// names the bin folder of a Windows build, against its program under Wine.
// Every display then gets a fresh copy of the Wine prefix that the build
// names (TARVISH_E2E_WINE_TEMPLATE overrides it).
enum class GameBackend { x11, win32 };
GameBackend game_backend();
// For the display just opened: under Wine a fresh prefix with its server
// running (a wineserver keeps the screen of the first display it meets), and
// every window's picture kept whole even where it lies off screen (Win32
// lets a window grow past the screen by its frame); nothing on Linux.
bool game_open_backend(GameRun *run);
// Stops the prefix's server and removes the prefix; safe to call twice.
void game_close_backend(GameRun *run);

// Whether the window whose client rectangle this is stands centred on the work
// area (see game_driver.cpp for what can be seen of that under Wine).
bool game_centred(GameRun *run, const Rect32 &client, const Rect32 &work, bool window_manager);

// The client width that the system gives a window asked for `width`.
int game_system_client_width(int width);

// What the game logs about itself differs by system; these give the expected text.
std::string game_logged_file_name();                        // the banner's program file name
std::string game_logged_directory(const std::string &dir); // "Path:" of a program folder

// --- program folders and files -------------------------------------------------
std::string game_build_dir(); // the folder of this test program, with the game beside it
std::string game_program_source_dir(); // where the program under test and its pictures are built
bool game_load_art(GameArt *art);
// The same from the pictures in another folder, such as a program folder.
bool game_load_art_from(const std::string &dir, GameArt *art);
bool game_load_picture(const std::string &path, Picture *picture);
// A fresh folder under /tmp with the program under test and its four pictures, no rules file.
bool game_make_program_dir(std::string *dir);
void game_remove_program_dir(const std::string &dir);
bool game_write_file(const std::string &dir, const char *relative, const void *data, size_t size);
bool game_write_rules(const std::string &dir, const char *text);
bool game_write_window_state(const std::string &dir, uint32_t version, int32_t x, int32_t y,
                             int32_t width, int32_t height);
// The 20 bytes of that file: five little-endian words.
std::string game_window_state_record(uint32_t version, int32_t x, int32_t y, int32_t width, int32_t height);
std::string game_read_file(const std::string &dir, const char *relative); // empty when missing
std::string game_read_log(const std::string &dir);
// The game's stderr when a sanitizer reported a fault or a leak there (a game
// built with them reports at the fault, or at its exit); empty otherwise.
std::string game_sanitizer_report(const std::string &dir);

// --- the process and its window ------------------------------------------------
// Starts the game with stdout to dir/log.txt and stderr added to
// dir/stderr.txt and opens a connection of our own; the Windows program runs as
// `wine <dir>/tarvish_solitaire.exe` in run->wine_prefix, the Linux one behind
// run->launcher when that is set.
bool game_start(GameRun *run, const std::string &dir);
// Waits until the titled window exists and is viewable.
bool game_find_window(GameRun *run);
bool game_wait_exit(GameRun *run, int timeout_ms);
void game_stop(GameRun *run); // kills the game if it still runs and closes our connection
bool game_client_rect(GameRun *run, Rect32 *rect);  // client area in screen pixels
bool game_frame_extents(GameRun *run, int extents[4]); // left, right, top, bottom
Rect32 game_work_area(GameRun *run); // of the first monitor, as the window manager tells
std::string game_window_text_property(GameRun *run, const char *property); // empty if unset
bool game_window_supports_delete(GameRun *run);
void game_ask_to_close(GameRun *run, bool window_manager);
// Gives the window the keyboard focus (through the window manager when there is
// one, as a task bar would) and waits until it has it.
bool game_focus(GameRun *run, bool window_manager);

// --- input --------------------------------------------------------------------
void game_move_mouse(GameRun *run, int client_x, int client_y);
void game_button(GameRun *run, bool down);
void game_press_key(GameRun *run, unsigned long keysym);
// The key pressed and released while the modifiers (keysyms such as Control_L) are held.
void game_press_chord(GameRun *run, const std::vector<unsigned long> &held, unsigned long keysym);
// Asks for a new client size (the window manager, if any, decides).
void game_resize(GameRun *run, int width, int height);
// The same with the window's corner moved to (x, y) of the screen, so that a
// large client stays on screen where its pixels can be read.
void game_move_resize(GameRun *run, int x, int y, int width, int height);
void game_iconify(GameRun *run);
// Sends `count` motions over the client area without waiting in between.
void game_flood_motion(GameRun *run, int count);
// A point inside the client area where no card or marker can be.
void game_park_mouse(GameRun *run);

// --- pixels -------------------------------------------------------------------
bool game_grab(GameRun *run, Picture *picture);
bool game_wait_change(GameRun *run, const Picture &before, Picture *after);
// Polls the window until the condition holds on its picture or the time is up.
template <typename Condition>
bool game_wait_until(GameRun *run, Picture *last, Condition condition, int timeout_ms = game_wait_ms);

// --- the board ------------------------------------------------------------------
int game_slot_gap(int client_width, int slot_count, const GameArt &art);
int game_slot_x(int slot, int client_width, int slot_count, const GameArt &art);
Board game_read_board(const Picture &window, const GameArt &art, int slot_count);
bool game_boards_equal(const Board &a, const Board &b);
std::string game_board_text(const Board &board);
// The whole client area as the game must draw this board with the mouse parked.
Picture game_render_board(const GameArt &art, const Board &board, int width, int height, bool won);
// Number of pixels that differ, and where the first one is.
int game_count_differences(const Picture &a, const Picture &b, int *first_x, int *first_y);
// True when a 3-pixel outline of the colour (0xRRGGBB; the hover's cyan unless
// given) frames the rectangle.
bool game_outline_at(const Picture &window, Rect32 rect, uint32_t color = 0x00FFFF);
// Whether the strips of all atlas cells differ, so that the reader is unambiguous.
bool game_atlas_strips_distinct(const GameArt &art);

// Reads the board once the window shows a readable one with the mouse parked.
bool game_wait_board(GameRun *run, const GameArt &art, int slot_count, Board *board);
// A slot whose last card goes onto the last card of another (from, to); false
// when no slot's last card does.
bool game_find_card_onto_card(const Board &board, int *from, int *to);
// A move of a run: from its slot and first card to another slot.
struct GameMove {
    int from, card, to;
};
// The same search, given as the move of that last card.
bool game_find_move_onto_card(const Board &board, GameMove *move);
// Presses R until the predicate accepts the board; false after max_deals deals.
template <typename Predicate>
bool game_deal_until(GameRun *run, const GameArt &art, int slot_count, Board *board,
                     Predicate predicate, int max_deals);

// A drag of the run that starts at card `card` of `slot`, released at the client
// point (to_x, to_y), paced so that every event has been handled before the next.
// A press or a release shows only in the frame of the next event, so the drag
// ends with the mouse parked, and the board reads as the result once it is drawn.
// With expect_pickup false the run is expected not to lift; a card of another
// slot then serves to see that each event was handled.
bool game_drag(GameRun *run, const GameArt &art, const Board &board, int slot, int card,
               int to_x, int to_y, bool expect_pickup, std::string *why);
// Rectangle of card j of a slot with the given number of cards on screen.
Rect32 game_card_rect(const Board &board, int slot, int card, int client_width, const GameArt &art);

// A client point on slot `slot` where a drop lands: its last card, or its marker.
void game_slot_point(const Board &board, int slot, int client_width, const GameArt &art, int *x, int *y);

// --- what the rules allow, for the expected boards ----------------------------------
struct GameRules {
    bool only_king_into_empty = false;
    bool only_same_suit_stacks = false;
    bool cannot_move_mixed_suit_stacks = false;
    bool only_complete_stack_on_empty = false;
};
bool model_run_is_movable(const Board &board, int slot, int card, const GameRules &rules);
bool model_can_drop(const Board &board, int slot, int card, int target, const GameRules &rules);
// The board after the player drags that run onto target and lets go; unchanged
// when the rules refuse the pick-up or the drop. *won tells whether it won.
Board model_drag(const Board &board, int slot, int card, int target, const GameRules &rules, bool *won);

// --- template definitions ---------------------------------------------------------
void game_pause_ms(int ms);
long long game_now_ms();

template <typename Condition>
bool game_wait_until(GameRun *run, Picture *last, Condition condition, int timeout_ms) {
    long long deadline = game_now_ms() + timeout_ms;
    for (;;) {
        if (game_grab(run, last) && condition(*last)) return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(5);
    }
}

template <typename Predicate>
bool game_deal_until(GameRun *run, const GameArt &art, int slot_count, Board *board,
                     Predicate predicate, int max_deals) {
    if (!game_wait_board(run, art, slot_count, board)) return false;
    for (int deal = 0; deal < max_deals; deal++) {
        if (predicate(*board)) return true;
        Picture before;
        if (!game_grab(run, &before)) return false;
        game_press_key(run, 'r');
        Picture after;
        if (!game_wait_change(run, before, &after)) return false;
        if (!game_wait_board(run, art, slot_count, board)) return false;
    }
    return predicate(*board);
}
