// End-to-end tests of the game's start and end: the window, the log, the first
// board, closing, and a start with a picture missing.
#include "game_fixture.h"

#include "os/os.h"

#include <sched.h>
#include <unistd.h>

#include <regex>
#include <set>

namespace {

// Finds lines starting with each prefix in order; returns the first prefix missing.
std::string first_missing_in_order(const std::string &log, const std::vector<std::string> &prefixes) {
    // The added newline lets the log's first line match by the same search as the others.
    std::string text = "\n" + log;
    size_t at = 0;
    for (const std::string &prefix : prefixes) {
        size_t found = text.find("\n" + prefix, at);
        if (found == std::string::npos) return prefix;
        // Steps past the newline that was matched, so the next prefix has to start a later line.
        // Two equal prefixes would need two lines.
        at = found + 1;
    }
    return std::string();
}

// Returns the line without its newline, or an empty string when there is none. The start must
// follow a newline, so the log's first line is not found; the callers ask for later ones.
std::string line_starting(const std::string &log, const std::string &start) {
    size_t at = log.find("\n" + start);
    if (at == std::string::npos) return std::string();
    size_t end = log.find('\n', at + 1);
    // The line begins at at + 1 and runs for end - at - 1 characters: in "a\nMemory: 8 GB\n" at is
    // 1 and end is 14, which gives 12. A last line without a newline is taken to the end of the
    // log.
    return log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

} // namespace

class GameStart : public GameDesktopTest {};

TEST_P(GameStart, OpensTitledCentredWindowLogsTheMachineAndDealsTheDefaultBoard) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());

    std::string wm_name = game_window_text_property(&run, "WM_NAME");
    std::string net_name = game_window_text_property(&run, "_NET_WM_NAME");
    // Either property is enough for the title, but one that is set must hold exactly the title, as
    // the two checks below demand.
    EXPECT_TRUE(wm_name == game_title || net_name == game_title) << "WM_NAME '" << wm_name << "'";
    if (!wm_name.empty()) {
        EXPECT_EQ(wm_name, game_title);
    }
    if (!net_name.empty()) {
        EXPECT_EQ(net_name, game_title);
    }

    // The window manager may still be placing the frame; wait for the final place.
    Rect32 client = {0, 0, 0, 0};
    Rect32 work = game_work_area(&run);
    long long deadline = game_now_ms() + game_wait_ms;
    bool centred = false;
    // Size and place are read afresh each turn, and the loop ends on success or at the deadline.
    // The checks after it then report the last values seen.
    for (;;) {
        ASSERT_TRUE(game_client_rect(&run, &client));
        centred = game_centred(&run, client, work, window_manager);
        if ((client.w == 840 && client.h == 600 && centred) || game_now_ms() > deadline) break;
        game_pause_ms(20);
    }
    EXPECT_EQ(client.w, 840);
    EXPECT_EQ(client.h, 600);
    EXPECT_TRUE(centred) << "client " << client.x << "," << client.y << " " << client.w << "x" << client.h
                         << " on a work area of " << work.w << "x" << work.h;

    // Cards under others show only a strip, so boards can be read only if no two strips look
    // alike. This is settled before the first board is read.
    ASSERT_TRUE(game_atlas_strips_distinct(art)) << "cards cannot be told apart by their visible strips";
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    expect_default_deal(board);

    // Everything else on the window: background, the nine markers, card faces.
    Picture window;
    ASSERT_TRUE(game_grab(&run, &window));
    // The picture is drawn from the board just read, so it suits whatever was dealt, and each
    // pixel that the board reading does not look at is compared too.
    Picture expected = game_render_board(art, board, window.width, window.height, false);
    int x = -1, y = -1;
    EXPECT_EQ(game_count_differences(window, expected, &x, &y), 0) << "first at " << x << "," << y;

    // The log is read after the program has ended, so that its last lines are in it.
    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);

    std::string log = game_read_log(dir);
    std::string banner = "---------- " + game_logged_file_name() + " (64 bit) ----------";
    std::string missing = first_missing_in_order(
        log, {banner, "Path: (" + game_logged_directory(dir) + ")", "CMD:  (", "Memory: ", "CPU cores: ",
              "Monitor 0 = ", "---------- Start ----------", "[state_init:200] init!"});
    EXPECT_EQ(missing, "") << log;
    // rfind from position 0 can match only at the start, so this asks for the banner as the very
    // first line. The ordered search above would accept it further down.
    EXPECT_EQ(log.rfind(banner + "\n", 0), 0u) << log;
    EXPECT_EQ(log.find("* ERROR *"), std::string::npos) << log;

    std::string cmd = line_starting(log, "CMD:  (");
    EXPECT_NE(cmd.find("tarvish_solitaire"), std::string::npos) << cmd;
    // The Linux layer counts the machine's memory blocks; Wine reports the kernel's pages.
    long long memory = game_backend() == GameBackend::x11 ? (long long)os_get_installed_memory()
                                                          : (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
    // The shift by 30 counts whole units of 1073741824 bytes and rounds down: 16700000000 bytes
    // give 15.
    EXPECT_EQ(line_starting(log, "Memory: "), "Memory: " + std::to_string(memory >> 30) + " GB");
    // The two counts differ when the process may use only some of the cores, say 2 of 8, and
    // either is accepted. The set is cleared first, so it holds no stray bits if the call fails.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof(usable), &usable);
    std::string cores = line_starting(log, "CPU cores: ");
    EXPECT_TRUE(cores == "CPU cores: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) ||
                cores == "CPU cores: " + std::to_string(CPU_COUNT(&usable)))
        << cores;

    // One virtual screen is one monitor.
    std::regex monitor_line("Monitor ([0-9]+) = ([0-9]+)hz, Size ([0-9]+)x([0-9]+), Pos (-?[0-9]+) (-?[0-9]+), "
                            "Primary: ([01]), Name \\((.*)\\)");
    // The groups are index, rate, width, height, x, y, primary and name, in that order. Each
    // smatch points into log, so log must stay unchanged while monitors is used.
    std::vector<std::smatch> monitors;
    for (std::sregex_iterator it(log.begin(), log.end(), monitor_line), end; it != end; ++it) monitors.push_back(*it);
    // Fatal, because the lines below index the first match.
    ASSERT_EQ(monitors.size(), 1u) << log;
    EXPECT_EQ(monitors[0][1], "0");
    // Neither Xvfb nor Wine (where Windows would give the monitor's rate)
    // tells a refresh rate: the game says so and takes 60 Hz.
    EXPECT_NE(log.find("* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n"), std::string::npos)
        << log;
    EXPECT_EQ(monitors[0][2], "60");
    EXPECT_EQ(monitors[0][3], "1280");
    EXPECT_EQ(monitors[0][4], "1024");
    EXPECT_EQ(monitors[0][5], "0");
    EXPECT_EQ(monitors[0][6], "0");
}

class GameClose : public GameDesktopTest {};

TEST_P(GameClose, WindowManagerCloseEndsTheProgramWithExitCodeZero) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    // By the X conventions a window manager sends a close message only to windows that list
    // WM_DELETE_WINDOW; others may simply be cut off, with no orderly exit code.
    EXPECT_TRUE(game_window_supports_delete(&run)) << "WM_DELETE_WINDOW is not in WM_PROTOCOLS";
    ASSERT_TRUE(close_game()) << "still running after the close request";
    EXPECT_EQ(run.exit_code, 0);
    std::string log = game_read_log(dir);
    EXPECT_EQ(log.find("* ERROR *"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameStart, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);
INSTANTIATE_TEST_SUITE_P(Desktops, GameClose, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);

// A picture the game cannot use, and the reason its line gives.
struct BadPicture {
    const char *name;
    // The path inside the game's directory, which must also appear in the log exactly as written
    // here.
    const char *picture;
    std::string bytes; // written in its place; missing when empty
    const char *reason;
};

// The 19-byte string passes its length because it contains zero bytes: built from the literal
// alone it would stop before the second byte. The last row is a PPM header of width 4 and height 0
// with 12 bytes after it, so its header is well formed but there is nothing to draw.
const BadPicture bad_pictures[] = {
    {"cards_missing", "cards/magic_pre2.png", "", "missing"},
    {"background_missing", "background/tile.png", "", "missing"},
    {"slot_missing", "slot/magic.png", "", "missing"},
    {"win_missing", "win/darkness.png", "", "missing"},
    // 19 bytes that claim 6144 x 24622 pixels.
    {"cards_claiming_too_much", "cards/magic_pre2.png",
     std::string("\x89\x00\x03\x54\x45\x00\x01\x00\x2e\x60\x18\x18\x00\x18\x2e\x60\x18\x18\x3a", 19), "too large"},
    {"cards_without_pixels", "cards/magic_pre2.png", std::string("P6\n4 0\n255\n") + std::string(12, '\x7f'),
     "not a picture the decoder takes"},
};

class GameBadPicture : public GameTest, public ::testing::WithParamInterface<BadPicture> {};

// Watches the window from start to exit for any card, then compares the exit code and the end of
// the log.
TEST_P(GameBadPicture, EndsInTheFirstFrameWithExitCodeOneNamingThePictureAndWhy) {
    const BadPicture &c = GetParam();
    ASSERT_TRUE(open_display(1280, 1024, false));
    // A failing unlink stops the test: it would mean the table names a picture that is not there,
    // and the case would prove nothing.
    ASSERT_EQ(unlink((dir + "/" + c.picture).c_str()), 0);
    if (!c.bytes.empty()) {
        ASSERT_TRUE(game_write_file(dir, c.picture, c.bytes.data(), c.bytes.size()));
    }
    // The program may end before a window is ever seen, so it is only started here and the loop
    // below looks for the window itself.
    ASSERT_TRUE(game_start(&run, dir));

    // Whatever shows before the exit must not be a board with cards on it.
    bool saw_cards = false;
    long long deadline = game_now_ms() + game_wait_ms;
    // A wait of 0 just asks whether the program has ended, so frames can be grabbed between the
    // questions.
    while (!game_wait_exit(&run, 0) && game_now_ms() < deadline) {
        Picture window;
        if (!run.client) game_find_window(&run);
        if (run.client && game_grab(&run, &window)) {
            Board board = game_read_board(window, art, 9);
            // Once set, the flag stays set, so cards in a single early frame are enough to fail
            // the test.
            for (const auto &slot : board.slots) saw_cards = saw_cards || !slot.empty();
        }
        game_pause_ms(5);
    }
    // The loop also ends at the deadline, so the exit is asked for once more before exit_code is
    // used.
    ASSERT_TRUE(game_wait_exit(&run, 0)) << "still running with " << c.name;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(saw_cards);
    std::string log = game_read_log(dir);
    // The two lines must stand together at the very end: nothing may be logged between the init
    // line and the error, or after it.
    std::string last = std::string("[state_init:200] init!\n* ERROR * Cannot use the picture ") + c.picture + ": " +
                       c.reason + "\n";
    // Without this guard a shorter log would make the unsigned subtraction below wrap round, and
    // substr would throw.
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameBadPicture, ::testing::ValuesIn(bad_pictures),
                         [](const ::testing::TestParamInfo<BadPicture> &info) { return std::string(info.param.name); });
