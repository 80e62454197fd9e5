// End-to-end tests of where the game keeps its files: a program folder it
// cannot write (a read-only mount of it, or no write permission) sends remember.state to the user's
// state place, which is read first (then the folder's own), and a writable
// one keeps everything beside the program.
#include "game_fixture.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder_contents(const std::string &dir) {
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(dir, error)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = fs::relative(entry.path(), dir).string();
        contents[relative] = game_read_file(dir, relative.c_str());
    }
    return contents;
}

// The folder read-only while the record lives: for root, whom permissions do
// not stop, mounted read-only onto itself (the detach also succeeds while a
// process still holds a file of it open); for anyone else, without write
// permission.
struct ReadOnlyFolder {
    std::string dir;
    bool mounted = false, locked = false;
    bool make(const std::string &folder) {
        dir = folder;
        if (geteuid() != 0) {
            locked = chmod(dir.c_str(), 0555) == 0;
            return locked;
        }
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounted = true;
        return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    void undo() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (locked) chmod(dir.c_str(), 0700);
        mounted = locked = false;
    }
    ~ReadOnlyFolder() { undo(); }
};

struct StateWords {
    bool complete = false;
    int32_t words[5] = {};
};

StateWords read_state_file(const std::string &path) {
    std::string bytes = game_read_file(fs::path(path).parent_path().string(), fs::path(path).filename().c_str());
    StateWords state;
    state.complete = bytes.size() == 20;
    if (state.complete) memcpy(state.words, bytes.data(), 20);
    return state;
}

bool wait_for_size_in(const std::string &path, int width, int height) {
    long long deadline = game_now_ms() + game_wait_ms;
    for (;;) {
        StateWords state = read_state_file(path);
        if (state.complete && state.words[0] == 1 && state.words[3] == width && state.words[4] == height) return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

bool wait_for_client(GameRun *run, int width, int height) {
    long long deadline = game_now_ms() + game_wait_ms;
    for (;;) {
        Rect32 client = {0, 0, 0, 0};
        if (game_client_rect(run, &client) && client.w == width && client.h == height) return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

} // namespace

class GameUserFiles : public GameTest {
protected:
    std::string scratch;     // the logs, and the Linux game's state place
    std::string state_place; // where the game's files go when it cannot write beside itself, as this system sees it
    std::string logged_place; // the same as the game logs it

    void SetUp() override {
        GameTest::SetUp();
        char pattern[] = "/tmp/tarvish_e2e_user_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        run.output_dir = scratch;
    }

    void TearDown() override {
        std::string report = game_sanitizer_report(scratch);
        GameTest::TearDown();
        EXPECT_TRUE(report.empty()) << "the game's sanitizers reported:\n" << report;
        if (HasFailure()) printf("--- log ---\n%s\n", game_read_file(scratch, "log.txt").c_str());
        std::error_code error;
        fs::remove_all(scratch, error);
    }

    // After open_display: the places of this backend's game.
    void find_places() {
        if (game_backend() == GameBackend::win32) {
            const passwd *user = getpwuid(getuid());
            std::string name = user ? user->pw_name : "root";
            state_place = run.wine_prefix + "/drive_c/users/" + name + "/AppData/Local/Tarvish Solitaire";
            logged_place = "C:/users/" + name + "/AppData/Local/Tarvish Solitaire/";
        } else {
            setenv("XDG_STATE_HOME", scratch.c_str(), 1);
            state_place = scratch + "/tarvish-solitaire";
            logged_place = state_place + "/";
        }
    }
};

TEST_F(GameUserFiles, AReadOnlyProgramFolderKeepsTheSizeInTheUsersPlaceAndAWritableOneBesideTheProgram) {
    ASSERT_TRUE(open_display(1280, 1024, true));
    find_places();
    // A size remembered beside the program before its folder became read-only.
    ASSERT_TRUE(game_write_window_state(dir, 1, 10, 10, 900, 650));
    std::map<std::string, std::string> before = folder_contents(dir);
    ReadOnlyFolder read_only;
    ASSERT_TRUE(read_only.make(dir)) << "cannot make " << dir << " read-only: " << strerror(errno);

    // First start: nothing in the user's place yet, so the size beside the
    // program; then a resize that is remembered in the user's place.
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    ASSERT_TRUE(wait_for_client(&run, 900, 650)) << "the file beside the program is not read";
    game_resize(&run, 1000, 700);
    ASSERT_TRUE(wait_for_client(&run, 1000, 700));
    std::string state_file = state_place + "/remember.state";
    EXPECT_TRUE(wait_for_size_in(state_file, 1000, 700)) << "nothing remembered in " << state_file;
    ASSERT_TRUE(close_game());
    std::string log = game_read_file(scratch, "log.txt");
    EXPECT_NE(log.find("Files: (" + logged_place + ")\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Files: ("), log.rfind("Files: (")) << "the place is logged more than once";

    // Second start: the user's place is read first.
    ASSERT_TRUE(launch());
    EXPECT_TRUE(wait_for_client(&run, 1000, 700)) << "the size in the user's place is not used";
    ASSERT_TRUE(close_game());
    EXPECT_TRUE(folder_contents(dir) == before) << "the read-only program folder changed";

    // Writable again: the game is as it always was, its file beside it and no word of another place.
    read_only.undo();
    std::string remembered = game_read_file(state_place, "remember.state");
    ASSERT_TRUE(launch());
    EXPECT_TRUE(wait_for_client(&run, 900, 650)) << "a writable folder's game took the user's place";
    game_resize(&run, 880, 620);
    EXPECT_TRUE(wait_for_size_in(dir + "/remember.state", 880, 620)) << "nothing remembered beside the program";
    ASSERT_TRUE(close_game());
    EXPECT_EQ(game_read_file(scratch, "log.txt").find("Files:"), std::string::npos);
    EXPECT_EQ(game_read_file(state_place, "remember.state"), remembered);
}

TEST_F(GameUserFiles, ARulesFileInTheUsersSettingsPlaceWinsOverTheOneBesideTheProgram) {
    ASSERT_TRUE(open_display(1280, 1024, true));
    std::string settings_place;
    if (game_backend() == GameBackend::win32) {
        const passwd *user = getpwuid(getuid());
        std::string name = user ? user->pw_name : "root";
        settings_place = run.wine_prefix + "/drive_c/users/" + name + "/AppData/Roaming/Tarvish Solitaire";
    } else {
        setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
        settings_place = scratch + "/config/tarvish-solitaire";
    }
    ASSERT_TRUE(game_write_rules(dir, "filled_slots 3\n"));
    const char user_rules[] = "filled_slots 5 empty_slots 2\n";
    ASSERT_TRUE(game_write_file(settings_place, "tarvish_spider.txt", user_rules, strlen(user_rules)));

    // Five filled slots and two empty ones: 11, 11, 10, 10, 10 cards.
    ASSERT_TRUE(launch());
    game_park_mouse(&run);
    Board board;
    Picture window;
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &picture) {
        board = game_read_board(picture, art, 7);
        std::vector<size_t> counts;
        for (const auto &slot : board.slots) counts.push_back(slot.size());
        return counts == std::vector<size_t>{11, 11, 10, 10, 10, 0, 0};
    })) << "the user's rules are not played: " << game_board_text(board);
    ASSERT_TRUE(close_game());
}
