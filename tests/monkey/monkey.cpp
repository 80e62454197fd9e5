// The monkey: starts the built game (the Linux program, or with
// TARVISH_E2E_WINDOWS_BIN the Windows one under Wine) on a virtual display
// with a window manager, in a copy of its program folder, and for a set time
// sends it random real input through XTest: clicks, drags inside and out of
// the window, R, Escape, the wheel, motion floods, resizes and moves. It
// fails when the game exits or reports a sanitizer fault during the run,
// stops redrawing (now and then a drag of a card must change the picture),
// grows in resident memory, or does not end with exit code 0 within a second
// of the window manager's close.
// Usage: monkey [SECONDS] (default 600); TARVISH_MONKEY_SEED replays a seed.
#include "tests/e2e/game_driver.h"
#include "tests/e2e/harness.h"
#include "tests/unit/seeded_random.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int SCREEN_WIDTH = 1280;
const int SCREEN_HEIGHT = 1024;
const int DEFAULT_SLOT_COUNT = 9; // the program folder has no rules file
const int BOARD_WIDTH = 840;
const int BOARD_HEIGHT = 600;
const long long REDRAW_CHECK_MS = 10000;
const long long MEMORY_SAMPLE_MS = 30000;
const long long CLOSE_LIMIT_MS = 1000;
const long long SETTLED_MS = 1000;
const long long SETTLE_LIMIT_MS = 60000;
const long long RESIDENT_GROWTH_LIMIT_KB = 20 * 1024;
const int WHEEL_UP_BUTTON = 4;

struct MemorySample {
    long long at_ms; // since the game's window appeared
    long long resident_kb;
};

struct Monkey {
    SeededRandom random;
    VirtualDisplay display;
    GameRun run;
    GameArt art;
    std::string dir;
    int program_pid; // the process whose memory is sampled: the game, or the .exe under Wine
    long long started_ms;
    unsigned long long actions;
    int redraw_checks;
    long long most_behind_ms; // the longest the game took to catch up before a check
    std::vector<MemorySample> samples;
    std::string fault; // the first fault; the run stops at it
};

void monkey_fail(Monkey *monkey, const std::string &fault) {
    if (monkey->fault.empty()) monkey->fault = fault;
}

long long monkey_elapsed_ms(const Monkey *monkey) { return game_now_ms() - monkey->started_ms; }

int monkey_between(Monkey *monkey, int low, int high) { return (int)random_between(&monkey->random, low, high); }

void monkey_pause(Monkey *monkey, int most_ms) { game_pause_ms(monkey_between(monkey, 0, most_ms)); }

// --- the process ---------------------------------------------------------------------

std::string read_text(const std::string &path) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) return "";
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    fclose(file);
    return text;
}

// VmRSS of /proc/<pid>/status in kB, -1 when the process is gone.
long long resident_kb(int pid) {
    std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    size_t line = status.find("VmRSS:");
    if (line == std::string::npos) return -1;
    return atoll(status.c_str() + line + 6);
}

// The process that runs the program file of this folder: the game itself, or
// under Wine the one whose command line names the .exe (the loader becomes it).
int find_program_pid(const Monkey *monkey) {
    if (game_backend() == GameBackend::x11) return monkey->run.pid;
    std::string wanted = "tarvish_solitaire.exe";
    DIR *processes = opendir("/proc");
    if (!processes) return 0;
    int found = 0;
    while (dirent *entry = readdir(processes)) {
        int pid = atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string command = read_text(std::string("/proc/") + entry->d_name + "/cmdline");
        std::string prefix = read_text(std::string("/proc/") + entry->d_name + "/environ");
        bool ours = prefix.find("WINEPREFIX=" + monkey->run.wine_prefix) != std::string::npos;
        if (ours && command.find(wanted) != std::string::npos && command.find("wineserver") == std::string::npos) {
            found = pid;
            if (pid == monkey->run.pid) break;
        }
    }
    closedir(processes);
    return found;
}

// The first lines of a sanitizer's report in the game's error output, or empty.
std::string sanitizer_report(const Monkey *monkey) {
    std::string errors = game_read_file(monkey->dir, "stderr.txt");
    const char *const markers[] = {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"};
    for (const char *marker : markers) {
        size_t at = errors.find(marker);
        if (at == std::string::npos) continue;
        size_t start = errors.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return errors.substr(start, 2000);
    }
    return "";
}

void check_running(Monkey *monkey) {
    if (game_wait_exit(&monkey->run, 0)) {
        monkey_fail(monkey, "the game exited during the run with code " + std::to_string(monkey->run.exit_code));
        return;
    }
    std::string report = sanitizer_report(monkey);
    if (!report.empty()) monkey_fail(monkey, "the game reported:\n" + report);
}

void sample_memory(Monkey *monkey) {
    long long kb = resident_kb(monkey->program_pid);
    if (kb < 0) return;
    monkey->samples.push_back(MemorySample{monkey_elapsed_ms(monkey), kb});
    printf("monkey: %lld s, %llu actions, resident %.1f MB\n", monkey_elapsed_ms(monkey) / 1000, monkey->actions,
           kb / 1024.0);
    fflush(stdout);
}

// --- input -----------------------------------------------------------------------------

void move_on_screen(Monkey *monkey, int x, int y) {
    Display *display = monkey->run.display;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

void press_button(Monkey *monkey, int button, bool down) {
    XTestFakeButtonEvent(monkey->run.display, (unsigned)button, down ? True : False, CurrentTime);
    XSync(monkey->run.display, False);
}

bool client_rect(Monkey *monkey, Rect32 *client) {
    return game_client_rect(&monkey->run, client) && client->w > 0 && client->h > 0;
}

// A screen point on the client area.
void point_inside(Monkey *monkey, const Rect32 &client, int *x, int *y) {
    *x = client.x + monkey_between(monkey, 0, client.w - 1);
    *y = client.y + monkey_between(monkey, 0, client.h - 1);
}

// A screen point off the window and its frame, where a click reaches no
// button of the window manager's; false when the window covers the screen.
bool point_outside(Monkey *monkey, const Rect32 &client, int *x, int *y) {
    int extents[4] = {0, 0, 0, 0};
    game_frame_extents(&monkey->run, extents);
    Rect32 frame = {client.x - extents[0], client.y - extents[2], client.w + extents[0] + extents[1],
                    client.h + extents[2] + extents[3]};
    for (int attempt = 0; attempt < 50; attempt++) {
        *x = monkey_between(monkey, 0, SCREEN_WIDTH - 1);
        *y = monkey_between(monkey, 0, SCREEN_HEIGHT - 1);
        bool on_frame = *x >= frame.x - 2 && *x < frame.x + frame.w + 2 && *y >= frame.y - 2 && *y < frame.y + frame.h + 2;
        if (!on_frame) return true;
    }
    return false;
}

void click_inside(Monkey *monkey, const Rect32 &client) {
    int x, y;
    point_inside(monkey, client, &x, &y);
    move_on_screen(monkey, x, y);
    monkey_pause(monkey, 20);
    press_button(monkey, 1, true);
    monkey_pause(monkey, 30);
    press_button(monkey, 1, false);
}

// A press on the client area, a few motions, and a release inside or, with outside, off the window.
void drag(Monkey *monkey, const Rect32 &client, bool outside) {
    int x, y;
    point_inside(monkey, client, &x, &y);
    move_on_screen(monkey, x, y);
    monkey_pause(monkey, 20);
    press_button(monkey, 1, true);
    for (int steps = monkey_between(monkey, 1, 8); steps > 0; steps--) {
        if (outside && steps == 1) {
            if (!point_outside(monkey, client, &x, &y)) point_inside(monkey, client, &x, &y);
        } else {
            point_inside(monkey, client, &x, &y);
        }
        move_on_screen(monkey, x, y);
        monkey_pause(monkey, 25);
    }
    press_button(monkey, 1, false);
}

void click_outside(Monkey *monkey, const Rect32 &client) {
    int x, y;
    if (!point_outside(monkey, client, &x, &y)) return;
    move_on_screen(monkey, x, y);
    press_button(monkey, 1, true);
    press_button(monkey, 1, false);
}

void wheel(Monkey *monkey, const Rect32 &client) {
    int x, y;
    point_inside(monkey, client, &x, &y);
    move_on_screen(monkey, x, y);
    int button = WHEEL_UP_BUTTON + monkey_between(monkey, 0, 1);
    for (int notches = monkey_between(monkey, 1, 5); notches > 0; notches--) {
        press_button(monkey, button, true);
        press_button(monkey, button, false);
    }
}

// Asks the window manager for a new place and size of the window, as a user would by its frame.
void place_window(Monkey *monkey, int x, int y, int width, int height) {
    XMoveResizeWindow(monkey->run.display, monkey->run.client, x, y, (unsigned)width, (unsigned)height);
    XSync(monkey->run.display, False);
}

void resize(Monkey *monkey) {
    bool tiny = random_percent(&monkey->random, 20);
    int width = monkey_between(monkey, 1, tiny ? 20 : SCREEN_WIDTH * 6 / 5);
    int height = monkey_between(monkey, 1, tiny ? 20 : SCREEN_HEIGHT * 6 / 5);
    game_resize(&monkey->run, width, height);
}

void move_window(Monkey *monkey, const Rect32 &client) {
    place_window(monkey, monkey_between(monkey, 0, SCREEN_WIDTH / 2), monkey_between(monkey, 0, SCREEN_HEIGHT / 2),
                 client.w, client.h);
}

void random_action(Monkey *monkey) {
    Rect32 client = {0, 0, 0, 0};
    if (!client_rect(monkey, &client)) {
        // A window too small to click in gets its size back first.
        game_resize(&monkey->run, BOARD_WIDTH, BOARD_HEIGHT);
        return;
    }
    int pick = monkey_between(monkey, 0, 99);
    if (pick < 24) click_inside(monkey, client);
    else if (pick < 48) drag(monkey, client, false);
    else if (pick < 56) drag(monkey, client, true);
    else if (pick < 61) click_outside(monkey, client);
    else if (pick < 71) game_press_key(&monkey->run, XK_r);
    else if (pick < 75) game_press_key(&monkey->run, XK_Escape);
    else if (pick < 83) wheel(monkey, client);
    else if (pick < 91) resize(monkey);
    else if (pick < 94) move_window(monkey, client);
    else if (pick < 97) game_flood_motion(&monkey->run, monkey_between(monkey, 50, 400));
    else game_focus(&monkey->run, true); // as a task bar would, after clicks elsewhere
    monkey->actions++;
    // About a fast player's pace, well below the game's one event per frame.
    game_pause_ms(monkey_between(monkey, 50, 250));
}

// --- the redraw check -----------------------------------------------------------------

// Keeps what the window showed when a check failed, as window.ppm in the program folder.
void keep_picture(Monkey *monkey, const Picture &picture) {
    std::string path = monkey->dir + "/window.ppm";
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return;
    fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (uint32_t pixel : picture.pixels) {
        unsigned char rgb[3] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8), (unsigned char)pixel};
        fwrite(rgb, 1, 3, file);
    }
    fclose(file);
}

// The board once the window shows a readable one with cards, dealing anew
// when it shows none; false when no such board shows.
bool wait_board_with_cards(Monkey *monkey, Board *board, std::vector<int> *filled) {
    for (int deal = 0; deal < 2; deal++) {
        if (!game_wait_board(&monkey->run, monkey->art, DEFAULT_SLOT_COUNT, board)) return false;
        filled->clear();
        for (int s = 0; s < DEFAULT_SLOT_COUNT; s++) {
            if (!board->slots[(size_t)s].empty()) filled->push_back(s);
        }
        if (!filled->empty()) return true;
        game_press_key(&monkey->run, XK_r); // a won game: deal again to have a card to drag
    }
    return false;
}

// Waits until the window's picture has stood still for SETTLED_MS: the game
// handles one event per frame and may still be working through input sent
// before. Gives how long that took; -1 when it never stood still.
long long wait_settled(Monkey *monkey) {
    long long asked = game_now_ms();
    Picture last, now;
    long long still_since = asked;
    game_grab(&monkey->run, &last);
    while (game_now_ms() - asked < SETTLE_LIMIT_MS) {
        game_pause_ms(50);
        if (!game_grab(&monkey->run, &now)) continue;
        if (now.width != last.width || now.height != last.height || now.pixels != last.pixels) {
            still_since = game_now_ms();
            last = now;
        } else if (game_now_ms() - still_since >= SETTLED_MS) {
            return still_since - asked;
        }
    }
    return -1;
}

// Brings the window back to the board's size, reads the board, and drags the
// last card of a slot: the picture must change while it is held. Input the
// game has not caught up with yet can still change the board after it was
// read, so a card whose outline does not show is looked for again.
void check_redraw(Monkey *monkey) {
    GameRun *run = &monkey->run;
    place_window(monkey, 100, 100, BOARD_WIDTH, BOARD_HEIGHT);
    game_focus(run, true);
    long long behind_ms = wait_settled(monkey);
    if (behind_ms < 0) {
        monkey_fail(monkey, "the window's picture keeps changing a minute after the input stopped");
        return;
    }
    if (behind_ms > monkey->most_behind_ms) monkey->most_behind_ms = behind_ms;
    long long deadline = game_now_ms() + game_wait_ms;
    Picture now;
    for (;;) {
        Board board;
        std::vector<int> filled;
        if (!wait_board_with_cards(monkey, &board, &filled)) {
            Rect32 client = {0, 0, 0, 0};
            game_client_rect(run, &client);
            if (game_grab(run, &now)) keep_picture(monkey, now);
            monkey_fail(monkey, "the window does not show a readable board with cards at 840 x 600 (the client is " +
                                    std::to_string(client.w) + " x " + std::to_string(client.h) + " at " +
                                    std::to_string(client.x) + ", " + std::to_string(client.y) + ")");
            return;
        }
        int slot = filled[(size_t)monkey_between(monkey, 0, (int)filled.size() - 1)];
        Rect32 client = {0, 0, 0, 0};
        game_client_rect(run, &client);
        Rect32 card = game_card_rect(board, slot, (int)board.slots[(size_t)slot].size() - 1, client.w, monkey->art);
        game_move_mouse(run, card.x + card.w / 2, card.y + card.h / 2);
        if (game_wait_until(run, &now, [&](const Picture &p) { return game_outline_at(p, card); }, 2000)) {
            Picture before = now;
            game_button(run, true);
            game_move_mouse(run, card.x + card.w / 2 + 37, card.y + card.h / 2 + 53);
            bool changed = game_wait_change(run, before, &now);
            game_button(run, false);
            if (!changed) {
                keep_picture(monkey, now);
                monkey_fail(monkey, "a drag of a card did not change the picture");
            }
            monkey->redraw_checks++;
            return;
        }
        if (game_now_ms() > deadline) {
            keep_picture(monkey, now);
            monkey_fail(monkey, "no hover outline on the last card of slot " + std::to_string(slot));
            return;
        }
    }
}

// --- the run ------------------------------------------------------------------------------

bool start_game(Monkey *monkey) {
    if (!game_load_art(&monkey->art)) {
        monkey_fail(monkey, "the pictures are missing beside " + game_program_source_dir());
        return false;
    }
    if (!start_virtual_display(&monkey->display, SCREEN_WIDTH, SCREEN_HEIGHT, true, false) ||
        !game_open_backend(&monkey->run)) {
        monkey_fail(monkey, "cannot start the virtual display and window manager");
        return false;
    }
    if (!game_make_program_dir(&monkey->dir)) {
        monkey_fail(monkey, "cannot make a program folder");
        return false;
    }
    if (!game_start(&monkey->run, monkey->dir) || !game_find_window(&monkey->run)) {
        monkey_fail(monkey, "the game's window did not appear");
        return false;
    }
    game_focus(&monkey->run, true);
    monkey->started_ms = game_now_ms();
    monkey->program_pid = find_program_pid(monkey);
    if (monkey->program_pid <= 0) {
        monkey_fail(monkey, "cannot find the game's process");
        return false;
    }
    std::string name = read_text("/proc/" + std::to_string(monkey->program_pid) + "/comm");
    printf("monkey: the game runs as process %d (%s)\n", monkey->program_pid, name.substr(0, name.find('\n')).c_str());
    return true;
}

void play(Monkey *monkey, long long run_ms) {
    long long warm_up_ms = run_ms / 4 < MEMORY_SAMPLE_MS ? run_ms / 4 : MEMORY_SAMPLE_MS;
    long long next_sample = warm_up_ms;
    long long next_check = REDRAW_CHECK_MS / 2;
    while (monkey->fault.empty() && monkey_elapsed_ms(monkey) < run_ms) {
        random_action(monkey);
        check_running(monkey);
        long long now = monkey_elapsed_ms(monkey);
        if (monkey->fault.empty() && now >= next_check) {
            check_redraw(monkey);
            next_check = monkey_elapsed_ms(monkey) + REDRAW_CHECK_MS;
        }
        if (now >= next_sample) {
            sample_memory(monkey);
            next_sample += MEMORY_SAMPLE_MS;
        }
    }
    if (!monkey->fault.empty()) return;
    check_redraw(monkey);
    if (monkey->samples.empty() || monkey_elapsed_ms(monkey) - monkey->samples.back().at_ms > 1000) sample_memory(monkey);
    if (monkey->samples.size() >= 2) {
        long long growth = monkey->samples.back().resident_kb - monkey->samples.front().resident_kb;
        if (growth > RESIDENT_GROWTH_LIMIT_KB)
            monkey_fail(monkey, "resident memory grew by " + std::to_string(growth / 1024) + " MB after the warm-up");
    }
}

// The window manager's close, as the title bar's button sends it: the game must end at once, cleanly.
void close_game(Monkey *monkey) {
    if (!monkey->fault.empty()) return;
    long long asked = game_now_ms();
    game_ask_to_close(&monkey->run, true);
    bool ended = game_wait_exit(&monkey->run, (int)CLOSE_LIMIT_MS);
    if (!ended) ended = game_wait_exit(&monkey->run, game_wait_ms);
    long long took = game_now_ms() - asked;
    printf("monkey: the close took %lld ms\n", took);
    if (!ended) monkey_fail(monkey, "the game did not end after the close");
    else if (took > CLOSE_LIMIT_MS) monkey_fail(monkey, "the game took " + std::to_string(took) + " ms to end after the close");
    else if (monkey->run.exit_code != 0)
        monkey_fail(monkey, "the game ended with exit code " + std::to_string(monkey->run.exit_code));
    std::string report = sanitizer_report(monkey);
    if (!report.empty()) monkey_fail(monkey, "the game reported:\n" + report);
}

} // namespace

int main(int argc, char **argv) {
    long long seconds = 600;
    if (argc > 2 || (argc == 2 && (seconds = atoll(argv[1])) <= 0)) {
        fprintf(stderr, "usage: monkey [SECONDS]\n");
        return 2;
    }
    // Under AddressSanitizer the game keeps freed blocks in a quarantine of up
    // to 256 MB, which would read as growth; a small one still finds reuse.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=16", 0);
    Monkey monkey = {};
    uint64_t seed = environment_number("TARVISH_MONKEY_SEED", random_fresh_seed());
    monkey.random = SeededRandom{seed};
    const char *backend = game_backend() == GameBackend::win32 ? "the Windows program under Wine" : "the Linux program";
    printf("monkey: seed %llu (TARVISH_MONKEY_SEED), %lld s of %s from %s\n", (unsigned long long)seed, seconds,
           backend, game_program_source_dir().c_str());
    fflush(stdout);

    if (start_game(&monkey)) {
        play(&monkey, seconds * 1000);
        close_game(&monkey);
    }
    printf("monkey: %llu actions, %d redraw checks (the game caught up within %lld ms before each), resident MB:",
           monkey.actions, monkey.redraw_checks, monkey.most_behind_ms);
    for (const MemorySample &sample : monkey.samples) printf(" %.1f at %lld s", sample.resident_kb / 1024.0, sample.at_ms / 1000);
    printf("\n");
    bool passed = monkey.fault.empty();
    if (!passed) {
        printf("monkey: FAILED with seed %llu: %s\nprogram folder kept: %s\n--- log (end) ---\n", (unsigned long long)seed,
               monkey.fault.c_str(), monkey.dir.c_str());
        std::string log = game_read_log(monkey.dir);
        printf("%s\n--- stderr (end) ---\n", log.substr(log.size() > 3000 ? log.size() - 3000 : 0).c_str());
        std::string errors = game_read_file(monkey.dir, "stderr.txt");
        printf("%s\n", errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0).c_str());
    } else {
        printf("monkey: passed\n");
    }
    game_stop(&monkey.run);
    game_close_backend(&monkey.run);
    stop_virtual_display(&monkey.display);
    if (passed) game_remove_program_dir(monkey.dir);
    return passed ? 0 : 1;
}
