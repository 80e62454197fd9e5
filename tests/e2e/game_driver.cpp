// Program folders, process control, X input and pixel reading for the game's
// end-to-end tests; see game_driver.h.
#include "game_driver.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// game_make_program_dir copies these into each test folder. game_load_art_from spells out the same
// four paths for itself, so a picture added or renamed here has to change there too.
static const char *const game_picture_files[] = {"cards/magic_pre2.png", "background/tile.png",
                                                 "slot/magic.png", "win/darkness.png"};
// In client pixels. game_slot_gap takes it off the width twice, so the right side keeps this
// margin as well.
static const int game_margin = 20; // left and top margin of the board

// The monotonic clock does not jump when the system time is set, so deadlines computed from it
// hold. Only differences between two calls mean anything.
long long game_now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// nanosleep refuses a nanosecond part of a whole second or more, hence the split: 1500 ms becomes
// 1 s and 500000000 ns. A signal can end the pause early; the polling loops check their deadline
// again anyway.
void game_pause_ms(int ms) {
    timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Windows come and go while we look at them; their errors are expected.
static int game_ignore_x_errors(Display *, XErrorEvent *) { return 0; }

// --- the backend under test ------------------------------------------------------

static std::string game_environment(const char *name) {
    // An unset variable and an empty one give the same result, and game_backend relies on that to
    // mean no Windows build.
    const char *value = getenv(name);
    return value ? value : "";
}

// The environment is read on each call, so the answer holds for a whole test run only while the
// variable stays as it is. The same variable also names the folder that game_program_source_dir
// returns.
GameBackend game_backend() {
    return game_environment("TARVISH_E2E_WINDOWS_BIN").empty() ? GameBackend::x11 : GameBackend::win32;
}

static const char *game_program_name() {
    return game_backend() == GameBackend::win32 ? "tarvish_solitaire.exe" : "tarvish_solitaire";
}

// Runs a program with its output to /dev/null and waits for it; true on exit status 0.
static bool game_run_quietly(const char *const *args) {
    // args must end with a null pointer, as execvp requires, and args[0] is looked up in PATH.
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execvp(args[0], (char **)args);
        // _exit leaves without flushing the stdio buffers copied from the parent, which would
        // otherwise be written twice. 127 is not 0, so the parent reports a program that could not
        // be started as a failure.
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// On X11 there is nothing to open. Under Wine each run gets a fresh prefix folder, which the
// session script fills from the template. The folder is stored in wine_prefix before the script
// runs, so that game_close_backend still runs the script's close step after a failed open.
bool game_open_backend(GameRun *run) {
    if (game_backend() != GameBackend::win32) return true;
    char pattern[] = "/tmp/tarvish_e2e_wine_XXXXXX";
    if (!mkdtemp(pattern)) return false;
    run->wine_prefix = pattern;
    // A template named in the environment takes precedence over the one compiled in.
    std::string template_prefix = game_environment("TARVISH_E2E_WINE_TEMPLATE");
    if (template_prefix.empty()) template_prefix = TARVISH_WINE_TEMPLATE;
    const char *args[] = {"bash", TARVISH_WINE_SESSION_SCRIPT, "open", template_prefix.c_str(),
                          run->wine_prefix.c_str(), nullptr};
    if (!game_run_quietly(args)) return false;
    // Redirected windows draw into pictures of their whole size, which
    // game_grab reads where the screen ends before the window does. The
    // redirection lasts as long as this connection.
    int event_base = 0, error_base = 0;
    run->redirecting = XOpenDisplay(nullptr);
    if (!run->redirecting || !XCompositeQueryExtension(run->redirecting, &event_base, &error_base)) return false;
    // Redirecting the root's subwindows covers top-level windows created later too, so this can
    // come before the game starts. In automatic mode the server still paints the windows on the
    // screen itself. The XSync makes sure the request has been carried out before the caller goes
    // on.
    XCompositeRedirectSubwindows(run->redirecting, DefaultRootWindow(run->redirecting), CompositeRedirectAutomatic);
    XSync(run->redirecting, False);
    return true;
}

// Both fields are cleared once used, so a second call does nothing. On X11 neither is set by
// game_open_backend and the function returns early.
void game_close_backend(GameRun *run) {
    if (run->redirecting) XCloseDisplay(run->redirecting);
    run->redirecting = nullptr;
    if (run->wine_prefix.empty()) return;
    const char *args[] = {"bash", TARVISH_WINE_SESSION_SCRIPT, "close", run->wine_prefix.c_str(), nullptr};
    game_run_quietly(args);
    run->wine_prefix.clear();
}

// On Linux the outer rectangle, the client with the window manager's frame
// around it, is centred exactly. NOTE: Wine keeps a Win32 frame of its own
// around the client, which is not the X frame (and without a window manager
// not drawn at all), and the game centres that outer rectangle. What X shows
// is the client centred across and lower than centred by half of the Win32
// caption less the bottom border.
bool game_centred(GameRun *run, const Rect32 &client, const Rect32 &work, bool window_manager) {
    // With a work area of 1280x1024 at the origin and a client 600 high, the exactly centred top
    // is 512 - 300 = 212, and tops from 213 to 236 are accepted. Across, one pixel either way
    // allows for the rounding of halves.
    if (game_backend() == GameBackend::win32) {
        const int most_caption = 48;
        int across = client.x + client.w / 2 - (work.x + work.w / 2);
        int down = client.y - (work.y + work.h / 2 - client.h / 2);
        return across >= -1 && across <= 1 && down > 0 && down <= most_caption / 2;
    }
    // The extents come in the order left, right, top, bottom. With 4, 4, 24, 4 around an 800x600
    // client the outer rectangle is 808x628; on a 1280x1024 work area it must start at 236, 198,
    // which puts the client at 240, 222. Each half is divided on its own because the comparison is
    // exact and odd sizes round separately.
    int extents[4] = {0, 0, 0, 0};
    if (window_manager) game_frame_extents(run, extents);
    Rect32 outer = {client.x - extents[0], client.y - extents[2], client.w + extents[0] + extents[1],
                    client.h + extents[2] + extents[3]};
    return outer.x == work.x + work.w / 2 - outer.w / 2 && outer.y == work.y + work.h / 2 - outer.h / 2;
}

// NOTE: Win32 keeps a window with a caption at least as wide as its smallest
// tracking size (SM_CXMINTRACK, 112 pixels under Wine, 104 of them client
// between the borders); X lets a window be as narrow as it asks.
int game_system_client_width(int width) {
    const int wine_narrowest_client = 104;
    if (game_backend() == GameBackend::win32 && width < wine_narrowest_client) return wine_narrowest_client;
    return width;
}

std::string game_logged_file_name() { return game_program_name(); }

// Wine shows the program its Windows path, where the Unix root is drive Z:.
std::string game_logged_directory(const std::string &dir) {
    // For example /tmp/a becomes Z:/tmp/a/ under Wine and /tmp/a/ on Linux; the slashes stay
    // forward ones in both.
    return (game_backend() == GameBackend::win32 ? "Z:" : "") + dir + "/";
}

// --- program folders and files -------------------------------------------------

std::string game_build_dir() {
    char path[4096];
    // readlink does not end the path with a zero, so one byte is kept free for the terminator
    // written below. A failure gives an empty string.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return std::string();
    path[length] = 0;
    return fs::path(path).parent_path().string();
}

// The program and its pictures are taken from one folder: the one named in the environment for
// Wine, otherwise the folder holding the running test program itself.
std::string game_program_source_dir() {
    return game_backend() == GameBackend::win32 ? game_environment("TARVISH_E2E_WINDOWS_BIN") : game_build_dir();
}

// Bit 0: some alpha below 255; bit 1: some alpha strictly between 0 and 255.
static int game_alpha_flags(const Picture &picture) {
    // The result is 0 for a wholly opaque picture, 1 when pixels are either clear or opaque, and 3
    // as soon as one is in between, since such a pixel sets both bits. game_draw picks its way of
    // drawing from this.
    int flags = 0;
    for (uint32_t pixel : picture.pixels) {
        uint32_t alpha = pixel >> 24;
        if (alpha < 255) flags |= 1;
        if (alpha > 0 && alpha < 255) flags |= 2;
    }
    return flags;
}

bool game_load_picture(const std::string &path, Picture *picture) {
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds; a picture without alpha
    // comes back with alpha 255 throughout.
    unsigned char *rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!rgba) return false;
    picture->width = width;
    picture->height = height;
    picture->pixels.resize((size_t)width * height);
    for (size_t i = 0; i < picture->pixels.size(); i++) {
        const unsigned char *p = rgba + i * 4;
        // Repacks the bytes R, G, B, A as 0xAARRGGBB: 10 20 30 FF (hex) becomes 0xFF102030. The
        // low 24 bits then have the layout that the window pixels from game_grab are compared in.
        picture->pixels[i] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
    stbi_image_free(rgba);
    return true;
}

// These describe the art loaded last and are not part of GameArt. game_marker_matches and
// game_render_board use them whichever GameArt they are given, so loading a second set changes how
// the first is drawn. They are set only after all four pictures have loaded.
static int game_picture_flags_atlas = 0, game_picture_flags_tile = 0,
           game_picture_flags_marker = 0, game_picture_flags_win = 0;

bool game_load_art(GameArt *art) { return game_load_art_from(game_program_source_dir(), art); }

bool game_load_art_from(const std::string &dir, GameArt *art) {
    std::string base = dir + "/";
    if (!game_load_picture(base + "cards/magic_pre2.png", &art->atlas)) return false;
    if (!game_load_picture(base + "background/tile.png", &art->tile)) return false;
    if (!game_load_picture(base + "slot/magic.png", &art->marker)) return false;
    if (!game_load_picture(base + "win/darkness.png", &art->win)) return false;
    // The atlas is a grid of 14 columns and 4 rows, with a row for each suit; ranks 1 to 13 use
    // the first 13 columns. card_step is the part of a covered card that stays visible, a quarter
    // of the height rounded down: 37 for a card 150 high.
    art->card_width = art->atlas.width / 14;
    art->card_height = art->atlas.height / 4;
    art->card_step = (int)(art->card_height * 0.25);
    game_picture_flags_atlas = game_alpha_flags(art->atlas);
    game_picture_flags_tile = game_alpha_flags(art->tile);
    game_picture_flags_marker = game_alpha_flags(art->marker);
    game_picture_flags_win = game_alpha_flags(art->win);
    return true;
}

// Each call makes a new folder, so logs and saved state from one test do not reach another. The
// path is handed out as soon as the folder exists, before the copying, so a caller can remove the
// folder after a failure too.
bool game_make_program_dir(std::string *dir) {
    char pattern[] = "/tmp/tarvish_e2e_XXXXXX";
    if (!mkdtemp(pattern)) return false;
    *dir = pattern;
    std::string from = game_program_source_dir();
    std::error_code error;
    fs::copy_file(from + "/" + game_program_name(), *dir + "/" + game_program_name(), error);
    if (error) return false;
    chmod((*dir + "/" + game_program_name()).c_str(), 0755);
    for (const char *relative : game_picture_files) {
        fs::path target = fs::path(*dir) / relative;
        // The error of this call is not looked at: copy_file overwrites it, and the copy fails by
        // itself when the folder could not be made.
        fs::create_directories(target.parent_path(), error);
        fs::copy_file(fs::path(from) / relative, target, error);
        if (error) return false;
    }
    return true;
}

void game_remove_program_dir(const std::string &dir) {
    // rfind with position 0 tests for a prefix only. Any other path, the empty string included, is
    // left alone. The Wine prefix folders begin with the same text and would pass this test as
    // well.
    if (dir.rfind("/tmp/tarvish_e2e_", 0) != 0) return; // never anything else
    std::error_code error;
    fs::remove_all(dir, error);
}

// Missing folders on the way to the file are created, and an existing file is replaced.
bool game_write_file(const std::string &dir, const char *relative, const void *data, size_t size) {
    fs::path target = fs::path(dir) / relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    FILE *file = fopen(target.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(data, 1, size, file) == size;
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may fail to reach the disk only here.
    return fclose(file) == 0 && ok;
}

bool game_write_rules(const std::string &dir, const char *text) {
    return game_write_file(dir, "configs/tarvish_spider.txt", text, strlen(text));
}

// Builds the five 32-bit words as 20 bytes, lowest byte first, whatever the machine's own order. A
// width of 800 (0x320) becomes 20 03 00 00 at offset 12, and an x of -1 becomes four bytes FF
// through the unsigned cast.
std::string game_window_state_record(uint32_t version, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint32_t words[5] = {version, (uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height};
    std::string bytes(20, '\0');
    for (int i = 0; i < 20; i++) bytes[i] = (char)(words[i / 4] >> (8 * (i % 4)));
    return bytes;
}

bool game_write_window_state(const std::string &dir, uint32_t version, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
    std::string bytes = game_window_state_record(version, x, y, width, height);
    return game_write_file(dir, "remember.state", bytes.data(), bytes.size());
}

// A missing file reads as an empty string, so the caller cannot tell it from an empty one.
std::string game_read_file(const std::string &dir, const char *relative) {
    std::ifstream file(fs::path(dir) / relative, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string game_read_log(const std::string &dir) { return game_read_file(dir, "log.txt"); }

// Returns the whole stderr text when one of the marks occurs in it, otherwise an empty string. It
// reads stderr.txt in the given folder, so for a run with output_dir set the caller has to pass
// that folder.
std::string game_sanitizer_report(const std::string &dir) {
    static const char *const marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                        "SUMMARY: UndefinedBehaviorSanitizer"};
    std::string errors = game_read_file(dir, "stderr.txt");
    for (const char *mark : marks) {
        if (errors.find(mark) != std::string::npos) return errors;
    }
    return std::string();
}

// --- the process and its window ------------------------------------------------

static bool game_process_ended(GameRun *run) {
    // waitpid hands out a child's status only once, so the result is remembered in run and later
    // calls answer from there.
    if (run->exited) return true;
    int status = 0;
    if (waitpid(run->pid, &status, WNOHANG) != run->pid) return false;
    run->exited = true;
    // A death by signal is reported the way a shell does it, as 128 plus the signal number:
    // SIGSEGV, 11, gives 139.
    run->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// Starts the program with its output in the files log and errors; the
// process id, or -1.
static pid_t game_spawn(const std::vector<const char *> &args, const std::string &log, const std::string &errors,
                        const std::string &wine_prefix, const std::string &program) {
    // The parent returns here with the child's id, or with -1 when the fork failed. Everything
    // below runs in the child, which either becomes the program or leaves through _exit.
    pid_t child = fork();
    if (child != 0) return child;
    // Not the program folder: the game must find its files by its own path.
    if (chdir("/") != 0) _exit(126);
    // The log is emptied at each start, so it holds the latest run only, unlike the errors file.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Every start's stderr stays, so that a report of an earlier one is seen.
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!wine_prefix.empty()) {
        // putenv keeps the pointer instead of copying the text, so the string must live until
        // exec; it belongs to game_start's frame, which the child has its own copy of. Setting it
        // after the fork leaves the test's environment unchanged.
        putenv((char *)wine_prefix.c_str());
        putenv((char *)"WINEDEBUG=-all");
        // Wine's start needs a fixed low address that a randomly placed heap
        // now and then covers; see wine_test_session.sh.
        personality((unsigned long)personality(0xffffffff) | ADDR_NO_RANDOMIZE);
        // The personality set above is kept across exec, so it reaches Wine. args is not used
        // here: a launcher has an effect on the X11 side only.
        execlp("wine", "wine", program.c_str(), (char *)nullptr);
    } else {
        execvp(args[0], (char **)args.data());
    }
    // Reached only when exec failed. 127 stands for a program that could not be started and 126
    // for a failed setup before it; both turn up in exit_code.
    _exit(127);
}

// Starts the program and connects to the display. The fields of an earlier start are reset, while
// wine_prefix, launcher, program and output_dir are taken as the caller set them. When no display
// opens in time the child is still running, so game_stop is needed after that failure too.
bool game_start(GameRun *run, const std::string &dir) {
    run->dir = dir;
    run->exited = false;
    run->exit_code = -1;
    run->client = run->frame = 0;
    std::string program = run->program.empty() ? dir + "/" + game_program_name() : run->program;
    bool under_wine = game_backend() == GameBackend::win32;
    if (under_wine && run->wine_prefix.empty()) return false;
    std::string wine_prefix = under_wine ? "WINEPREFIX=" + run->wine_prefix : "";
    const std::string &output = run->output_dir.empty() ? dir : run->output_dir;
    std::string log = output + "/log.txt";
    std::string errors = output + "/stderr.txt";
    // Made before the fork: the child only executes.
    std::vector<const char *> args;
    // The array only borrows pointers into run->launcher and program, which both outlive the
    // spawn. The launcher's parts come first, so that it receives the program's path as its last
    // argument.
    for (const std::string &part : run->launcher) args.push_back(part.c_str());
    args.push_back(program.c_str());
    args.push_back(nullptr);
    run->pid = game_spawn(args, log, errors, wine_prefix, program);
    if (run->pid < 0) return false;
    // Xlib's default handler ends the process on an error, and a window may vanish between being
    // listed and being read. The handler is set for the whole process, so it covers the other
    // display connections as well.
    XSetErrorHandler(game_ignore_x_errors);
    long long deadline = game_now_ms() + game_wait_ms;
    while (!(run->display = XOpenDisplay(nullptr))) {
        if (game_now_ms() > deadline) return false;
        game_pause_ms(20);
    }
    return true;
}

// Reads at most 1024 units of 32 bits, 4096 bytes, and accepts only properties stored as bytes.
// When it returns false, value is unchanged. The data has to be freed even when its format is
// refused.
static bool game_read_property(Display *display, Window window, Atom property, std::string *value) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    bool found = data && type != None && format == 8;
    if (found) value->assign((const char *)data, count);
    if (data) XFree(data);
    return found;
}

// An empty result can mean an empty property, a missing one or that no window has been found yet.
std::string game_window_text_property(GameRun *run, const char *property) {
    std::string value;
    if (run->client)
        game_read_property(run->display, run->client, XInternAtom(run->display, property, False), &value);
    return value;
}

// Either of the two title properties will do; _NET_WM_NAME is read when the older one is missing
// or holds another text.
static bool game_has_title(Display *display, Window window) {
    std::string name;
    if (game_read_property(display, window, XA_WM_NAME, &name) && name == game_title) return true;
    return game_read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False), &name) &&
           name == game_title;
}

// Searches depth first and tests a window before its children, so the outermost window with the
// title wins. A window that disappears during the search makes XQueryTree fail and simply counts
// as no match.
static Window game_search_tree(Display *display, Window window) {
    if (game_has_title(display, window)) return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++) found = game_search_tree(display, children[i]);
    if (children) XFree(children);
    return found;
}

// Climbs until the parent is the root. Under a window manager that wraps windows this ends at its
// frame, without one at the client itself. Should a query fail, the window reached so far is
// returned.
static Window game_top_level(Display *display, Window window) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}


// Polls until a window with the game's title is viewable, which in X means that it and its
// ancestors are mapped. It gives up early once the process has ended, instead of waiting out the
// deadline. client and frame are set together, and only on success.
bool game_find_window(GameRun *run) {
    long long deadline = game_now_ms() + game_wait_ms;
    Window root = DefaultRootWindow(run->display);
    for (;;) {
        Window found = game_search_tree(run->display, root);
        XWindowAttributes attributes;
        if (found && XGetWindowAttributes(run->display, found, &attributes) &&
            attributes.map_state == IsViewable) {
            run->client = found;
            run->frame = game_top_level(run->display, found);
            return true;
        }
        if (game_process_ended(run) || game_now_ms() > deadline) return false;
        game_pause_ms(20);
    }
}

// The process is checked before the clock, so even a timeout of 0 notices a program that has
// already ended.
bool game_wait_exit(GameRun *run, int timeout_ms) {
    long long deadline = game_now_ms() + timeout_ms;
    while (!game_process_ended(run)) {
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
    return true;
}

void game_stop(GameRun *run) {
    // The test for a positive id matters because kill treats 0 and -1 as whole groups of
    // processes. A program that has ended by itself keeps its own exit code.
    if (run->pid > 0 && !game_process_ended(run)) {
        kill(run->pid, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught, so this wait ends soon; it also reaps the child, which would
        // otherwise stay as a zombie. The exit code then becomes 128 + 9 = 137.
        waitpid(run->pid, &status, 0);
        run->exited = true;
        run->exit_code = 128 + SIGKILL;
    }
    if (run->display) XCloseDisplay(run->display);
    run->display = nullptr;
    run->client = run->frame = 0;
}

bool game_client_rect(GameRun *run, Rect32 *rect) {
    XWindowAttributes attributes;
    if (!run->client || !XGetWindowAttributes(run->display, run->client, &attributes)) return false;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the client's corner is translated to root coordinates instead. On failure rect is
    // unchanged.
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(run->display, run->client, DefaultRootWindow(run->display), 0, 0, &x, &y,
                               &child))
        return false;
    *rect = Rect32{x, y, attributes.width, attributes.height};
    return true;
}

bool game_frame_extents(GameRun *run, int extents[4]) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Atom property = XInternAtom(run->display, "_NET_FRAME_EXTENTS", False);
    bool found = XGetWindowProperty(run->display, run->client, property, 0, 4, False, XA_CARDINAL, &type,
                                    &format, &count, &after, &data) == Success &&
                 data && format == 32 && count == 4;
    // Xlib delivers items of format 32 as an array of long, which takes 8 bytes each on 64-bit
    // Linux, so reading them as 32-bit integers would give wrong values. Without the property the
    // extents are zero.
    for (int i = 0; i < 4; i++) extents[i] = found ? (int)((long *)data)[i] : 0;
    if (data) XFree(data);
    return found;
}

Rect32 game_work_area(GameRun *run) {
    Display *display = run->display;
    // The whole screen is the answer when no window manager publishes a work area. The property
    // holds four numbers for each desktop, and only those of the first are read.
    Rect32 area = {0, 0, DisplayWidth(display, DefaultScreen(display)),
                   DisplayHeight(display, DefaultScreen(display))};
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Atom property = XInternAtom(display, "_NET_WORKAREA", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        long *values = (long *)data;
        area = Rect32{(int)values[0], (int)values[1], (int)values[2], (int)values[3]};
    }
    if (data) XFree(data);
    return area;
}

// Tells whether the window has announced that it handles WM_DELETE_WINDOW, the message that
// game_ask_to_close sends directly when there is no window manager.
bool game_window_supports_delete(GameRun *run) {
    Atom *protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(run->display, run->client, &protocols, &count)) return false;
    Atom wanted = XInternAtom(run->display, "WM_DELETE_WINDOW", False);
    bool found = false;
    for (int i = 0; i < count; i++) found = found || protocols[i] == wanted;
    XFree(protocols);
    return found;
}

void game_ask_to_close(GameRun *run, bool window_manager) {
    Display *display = run->display;
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = run->client;
    event.xclient.format = 32;
    if (window_manager) {
        // What a task bar sends; the manager then asks the window to close.
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[0] = CurrentTime;
        // In the window manager protocol 2 marks a request from a pager or task bar rather than
        // from an ordinary application.
        event.xclient.data.l[1] = 2;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the event goes to the client that created the window, whatever
        // events it has selected.
        XSendEvent(display, run->client, False, NoEventMask, &event);
    }
    XSync(display, False);
}

bool game_focus(GameRun *run, bool window_manager) {
    Display *display = run->display;
    if (window_manager) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = run->client;
        event.xclient.format = 32;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        // This message carries the source first and the time second, the reverse of
        // _NET_CLOSE_WINDOW.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        XSetInputFocus(display, run->client, RevertToPointerRoot, CurrentTime);
    }
    XSync(display, False);
    // Both ways are only requests, and X errors are ignored, so success is judged by polling until
    // the server names the client as the focus window.
    long long deadline = game_now_ms() + game_wait_ms;
    for (;;) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == run->client) return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

// --- input --------------------------------------------------------------------

void game_move_mouse(GameRun *run, int client_x, int client_y) {
    Rect32 client = {0, 0, 0, 0};
    game_client_rect(run, &client);
    // XTest takes screen coordinates, so the client's corner is added. It is looked up on each
    // call because the window may have moved since.
    XTestFakeMotionEvent(run->display, DefaultScreen(run->display), client.x + client_x, client.y + client_y,
                         CurrentTime);
    XSync(run->display, False);
}

// Acts on button 1 wherever the pointer is, so game_move_mouse comes first.
void game_button(GameRun *run, bool down) {
    XTestFakeButtonEvent(run->display, 1, down ? True : False, CurrentTime);
    XSync(run->display, False);
}

void game_press_key(GameRun *run, unsigned long keysym) {
    // The key goes to whichever window has the focus. Only the plain key is tapped; a symbol that
    // needs Shift or another modifier has to go through game_press_chord.
    KeyCode code = XKeysymToKeycode(run->display, (KeySym)keysym);
    XTestFakeKeyEvent(run->display, code, True, CurrentTime);
    XTestFakeKeyEvent(run->display, code, False, CurrentTime);
    XSync(run->display, False);
}

void game_press_chord(GameRun *run, const std::vector<unsigned long> &held, unsigned long keysym) {
    for (unsigned long modifier : held)
        XTestFakeKeyEvent(run->display, XKeysymToKeycode(run->display, (KeySym)modifier), True, CurrentTime);
    game_press_key(run, keysym);
    for (unsigned long modifier : held)
        XTestFakeKeyEvent(run->display, XKeysymToKeycode(run->display, (KeySym)modifier), False, CurrentTime);
    XSync(run->display, False);
}

// XSync waits until the server has processed the request, not until the game has redrawn, so
// callers have to wait for a picture of the new size.
void game_resize(GameRun *run, int width, int height) {
    XResizeWindow(run->display, run->client, (unsigned)width, (unsigned)height);
    XSync(run->display, False);
}

void game_move_resize(GameRun *run, int x, int y, int width, int height) {
    XMoveResizeWindow(run->display, run->client, x, y, (unsigned)width, (unsigned)height);
    XSync(run->display, False);
}

void game_iconify(GameRun *run) {
    // This sends a request to the window manager through the root window, so it has an effect only
    // where a manager is running.
    XIconifyWindow(run->display, run->client, DefaultScreen(run->display));
    XSync(run->display, False);
}

void game_flood_motion(GameRun *run, int count) {
    Rect32 client = {0, 0, 0, 0};
    game_client_rect(run, &client);
    int screen = DefaultScreen(run->display);
    // The fixed seed makes the path the same on each run. The window must have been found before,
    // because its width and height are divisors below.
    unsigned seed = 12345;
    for (int i = 0; i < count; i++) {
        seed = seed * 1103515245u + 12345u;
        int x = (int)((seed >> 8) % (unsigned)client.w), y = (int)((seed >> 20) % (unsigned)client.h);
        XTestFakeMotionEvent(run->display, screen, client.x + x, client.y + y, CurrentTime);
        // Flushing every 256 events sends them without waiting for an answer, so they can pile up
        // at the game; only the XSync at the end waits for the server.
        if (i % 256 == 255) XFlush(run->display);
    }
    XSync(run->display, False);
}

void game_park_mouse(GameRun *run) {
    Rect32 client = {0, 0, 0, 0};
    game_client_rect(run, &client);
    // For an 800x600 client this is 797, 597, inside the right margin, where the pointer is over
    // no card and so causes no hover outline.
    game_move_mouse(run, client.w - 3, client.h - 3);
}

// --- pixels -------------------------------------------------------------------

// The client's part of the picture that a redirected top-level window draws
// into; null when there is none. A window's own image can only be read where
// it is on screen.
static XImage *game_grab_redirected(GameRun *run, int width, int height) {
    if (!run->redirecting) return nullptr;
    int x = 0, y = 0;
    Window child = 0;
    // The picture belongs to the top-level window, so the client's offset inside its frame is
    // needed to cut out the right part.
    if (!XTranslateCoordinates(run->display, run->client, run->frame, 0, 0, &x, &y, &child)) return nullptr;
    // Each call creates a new name for the picture, which must be freed. The XImage is a copy on
    // this side and stays valid afterwards.
    Pixmap pixmap = XCompositeNameWindowPixmap(run->display, run->frame);
    XImage *image = XGetImage(run->display, pixmap, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    XFreePixmap(run->display, pixmap);
    return image;
}

bool game_grab(GameRun *run, Picture *picture) {
    XWindowAttributes attributes;
    if (!run->client || !XGetWindowAttributes(run->display, run->client, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    // The window is read directly first. That fails when part of it lies beyond the screen, and
    // then the redirected picture is tried.
    XImage *image = XGetImage(run->display, run->client, 0, 0, attributes.width, attributes.height,
                              AllPlanes, ZPixmap);
    if (!image) image = game_grab_redirected(run, attributes.width, attributes.height);
    if (!image) return false;
    picture->width = image->width;
    picture->height = image->height;
    picture->pixels.resize((size_t)image->width * image->height);
    // In this layout a row can be read as 32-bit words on a little-endian machine, which is much
    // faster than XGetPixel. Rows are located through bytes_per_line because they may be padded.
    // The top byte is masked off since it carries no colour.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; y++) {
        uint32_t *row = &picture->pixels[(size_t)y * image->width];
        if (direct) {
            const uint32_t *source = (const uint32_t *)(image->data + (size_t)y * image->bytes_per_line);
            for (int x = 0; x < image->width; x++) row[x] = source[x] & 0xFFFFFF;
        } else {
            for (int x = 0; x < image->width; x++) row[x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return true;
}

// A new size counts as a change by itself and is tested first, before the pixels are compared.
bool game_wait_change(GameRun *run, const Picture &before, Picture *after) {
    return game_wait_until(run, after, [&](const Picture &now) {
        return now.width != before.width || now.height != before.height || now.pixels != before.pixels;
    });
}

// --- the board ------------------------------------------------------------------

int game_slot_gap(int client_width, int slot_count, const GameArt &art) {
    // Eight slots of 100 pixels in a width of 1000 leave 1000 - 800 - 40 = 160, so the gap is 160
    // / 7 = 22 and the last slot starts at 20 + 7 * 122 = 874. The remainder stays at the right.
    // slot_count must be at least 2, and in a narrow window the gap turns negative and the slots
    // overlap.
    return (client_width - art.card_width * slot_count - 2 * game_margin) / (slot_count - 1);
}

int game_slot_x(int slot, int client_width, int slot_count, const GameArt &art) {
    return game_margin + slot * (art.card_width + game_slot_gap(client_width, slot_count, art));
}

static uint32_t game_cell_pixel(const GameArt &art, SeenCard card, int x, int y) {
    // Suits and ranks count from 1. With cards of 100x150, suit 2 and rank 3 select the cell that
    // starts at 200, 150 in the atlas.
    return art.atlas.pixels[(size_t)((card.suit - 1) * art.card_height + y) * art.atlas.width +
                            (card.rank - 1) * art.card_width + x];
}

// Compares the opaque pixels of the card's first `rows` rows with the window.
static bool game_card_matches(const Picture &window, const GameArt &art, SeenCard card, int left, int top,
                              int rows) {
    // Pixels outside the window and pixels that are not fully opaque are skipped. At least one
    // must really have been compared, otherwise a card lying wholly outside the window would match
    // anything.
    int compared = 0;
    for (int y = 0; y < rows; y++) {
        int wy = top + y;
        if (wy < 0 || wy >= window.height) continue;
        for (int x = 0; x < art.card_width; x++) {
            int wx = left + x;
            if (wx < 0 || wx >= window.width) continue;
            uint32_t want = game_cell_pixel(art, card, x, y);
            if (want >> 24 != 255) continue;
            if ((window.pixels[(size_t)wy * window.width + wx] & 0xFFFFFF) != (want & 0xFFFFFF)) return false;
            compared++;
        }
    }
    return compared > 0;
}

static void game_draw(Picture *target, const Picture &source, int source_flags, Rect32 from, int left, int top);

// An empty slot shows its marker over the background.
static bool game_marker_matches(const Picture &window, const GameArt &art, int left) {
    int top = game_margin;
    Picture expected;
    expected.width = art.card_width;
    expected.height = art.card_height;
    expected.pixels.resize((size_t)art.card_width * art.card_height);
    for (int y = 0; y < art.card_height; y++)
        for (int x = 0; x < art.card_width; x++) {
            // left can be negative in a narrow window, and % keeps the sign in C++: with a tile 64
            // wide, -3 gives -3, which the second step turns into 61. The tiling starts at the
            // client's corner, not at the slot.
            int tx = ((left + x) % art.tile.width + art.tile.width) % art.tile.width;
            expected.pixels[(size_t)y * art.card_width + x] =
                art.tile.pixels[(size_t)((top + y) % art.tile.height) * art.tile.width + tx];
        }
    game_draw(&expected, art.marker, game_picture_flags_marker, Rect32{0, 0, art.card_width, art.card_height}, 0, 0);
    // Only the part inside the window is compared. Unlike game_card_matches this accepts a marker
    // of which nothing is visible.
    for (int y = 0; y < art.card_height && top + y < window.height; y++)
        for (int x = 0; x < art.card_width && left + x < window.width; x++) {
            if (left + x < 0) continue;
            uint32_t seen = window.pixels[(size_t)(top + y) * window.width + left + x];
            if ((seen & 0xFFFFFF) != (expected.pixels[(size_t)y * art.card_width + x] & 0xFFFFFF)) return false;
        }
    return true;
}

// Reads each slot from the top down. At each step the visible strip is compared with the 52 cards;
// a card whose whole face matches has nothing on top and ends the slot. The pointer should be
// parked first, because a hover outline or a lifted run changes the pixels and makes the board
// unreadable.
Board game_read_board(const Picture &window, const GameArt &art, int slot_count) {
    Board board;
    board.readable = true;
    board.slots.resize(slot_count);
    for (int slot = 0; slot < slot_count; slot++) {
        int left = game_slot_x(slot, window.width, slot_count, art);
        for (int j = 0;; j++) {
            // With a card_step of 37 the cards of a slot start at 20, 57, 94 and so on.
            int top = game_margin + j * art.card_step;
            bool found = false;
            SeenCard card = {0, 0};
            for (int suit = 1; suit <= 4 && !found; suit++)
                for (int rank = 1; rank <= 13 && !found; rank++) {
                    card = SeenCard{suit, rank};
                    // Only the strip of card_step rows is compared, since the next card may hide
                    // the rest. This depends on the strips being different, which
                    // game_atlas_strips_distinct checks. Setting found stops both loops and leaves
                    // card at the match.
                    found = top < window.height && game_card_matches(window, art, card, left, top, art.card_step);
                }
            if (!found) {
                // Only an empty slot, showing its marker, ends before a card
                // whose whole face shows.
                if (j > 0 || !game_marker_matches(window, art, left)) board.readable = false;
                break;
            }
            board.slots[slot].push_back(card);
            // Rows below the window's edge are not compared, so for a card cut off there the
            // visible part decides.
            if (game_card_matches(window, art, card, left, top, art.card_height)) break;
        }
    }
    return board;
}

// Slots and the cards in them must agree in order as well as in number. Two unreadable boards are
// equal when the same cards were read from them.
bool game_boards_equal(const Board &a, const Board &b) {
    if (a.readable != b.readable || a.slots.size() != b.slots.size()) return false;
    for (size_t s = 0; s < a.slots.size(); s++) {
        if (a.slots[s].size() != b.slots[s].size()) return false;
        for (size_t j = 0; j < a.slots[s].size(); j++)
            if (a.slots[s][j].suit != b.slots[s][j].suit || a.slots[s][j].rank != b.slots[s][j].rank)
                return false;
    }
    return true;
}

// Gives text such as "[0: KS QH] [1:] ", slots counted from 0. Suits 1 to 4 are written C, S, H
// and D, and a value out of range is written as a question mark instead of reading past the
// tables.
std::string game_board_text(const Board &board) {
    static const char suits[] = "?CSHD";
    static const char *const ranks[] = {"?", "A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
    std::string text = board.readable ? "" : "(unreadable) ";
    for (size_t s = 0; s < board.slots.size(); s++) {
        text += "[" + std::to_string(s) + ":";
        for (const SeenCard &card : board.slots[s]) {
            text += " ";
            text += ranks[card.rank >= 0 && card.rank <= 13 ? card.rank : 0];
            text += suits[card.suit >= 0 && card.suit <= 4 ? card.suit : 0];
        }
        text += "] ";
    }
    return text;
}

// Stores a blended channel value the way the game's blend does.
static uint32_t game_store_channel(float value) { return value > 255.0f ? 255u : (uint32_t)value; }

static uint32_t game_blend(uint32_t source, uint32_t destination) {
    uint32_t source_alpha = source >> 24, destination_alpha = destination >> 24;
    // The plain cases return a pixel unchanged, so rounding cannot alter it. Below this point the
    // source alpha is above 0, which keeps out_alpha from being a zero divisor.
    if (source_alpha == 255 || destination_alpha == 0) return source;
    if (source_alpha == 0) return destination;
    float sa = source_alpha / 255.0f;
    uint32_t result = 0;
    if (destination_alpha == 255) {
        for (int shift = 0; shift < 24; shift += 8) {
            float d = (float)((destination >> shift) & 255), s = (float)((source >> shift) & 255);
            // Source 200 with alpha 128 over 100 gives 100 * 0.498 + 200 * 0.502 = 150.2, stored
            // as 150; fractions are cut off, not rounded. Results are compared pixel by pixel with
            // the window, so even a rearranged formula could make them differ.
            result |= game_store_channel(d * (1.0f - sa) + s * sa) << shift;
        }
        return result | 0xFF000000u;
    }
    float da = destination_alpha / 255.0f;
    // Two pixels of alpha 128 give 0.502 * 0.498 + 0.502 = 0.752, stored as 191, and the source
    // then weighs 0.502 / 0.752 = 0.668. The sum is taken in double and then narrowed to float;
    // changing that may change the last bit.
    float out_alpha = (float)((double)da * (1.0 - (double)sa) + (double)sa);
    float t = sa / out_alpha;
    for (int shift = 0; shift < 24; shift += 8) {
        float d = (float)((destination >> shift) & 255), s = (float)((source >> shift) & 255);
        result |= game_store_channel(s * t + d * (1.0f - t)) << shift;
    }
    return result | game_store_channel(out_alpha * 255.0f) << 24;
}

// Draws a rectangle of `source` at (left, top): blended, cut out or copied by
// what the source picture holds.
static void game_draw(Picture *target, const Picture &source, int source_flags, Rect32 from, int left, int top) {
    for (int y = 0; y < from.h; y++) {
        int ty = top + y, sy = from.y + y;
        // Pixels outside either picture are skipped one by one, so the rectangle may hang over any
        // edge and left and top may be negative.
        if (ty < 0 || ty >= target->height || sy < 0 || sy >= source.height) continue;
        for (int x = 0; x < from.w; x++) {
            int tx = left + x, sx = from.x + x;
            if (tx < 0 || tx >= target->width || sx < 0 || sx >= source.width) continue;
            uint32_t s = source.pixels[(size_t)sy * source.width + sx];
            uint32_t *d = &target->pixels[(size_t)ty * target->width + tx];
            // Bit 1 is tested first, because a picture with partial alpha has bit 0 set as well.
            // With bit 0 alone a pixel is copied when its alpha is at least 128 and left out
            // otherwise; with neither bit the whole rectangle is copied.
            if (source_flags & 2) *d = game_blend(s, *d);
            else if (source_flags & 1) { if (s >> 24 >= 128) *d = s; }
            else *d = s;
        }
    }
}

// Builds the picture the game is expected to show for a board. The order decides what covers what:
// background, win picture, then slot by slot the marker and its cards.
Picture game_render_board(const GameArt &art, const Board &board, int width, int height, bool won) {
    Picture out;
    out.width = width;
    out.height = height;
    out.pixels.assign((size_t)width * height, 0);
    for (int top = 0; top < height; top += art.tile.height)
        for (int left = 0; left < width; left += art.tile.width)
            game_draw(&out, art.tile, 0, Rect32{0, 0, art.tile.width, art.tile.height}, left, top);
    if (won) {
        int band_top = game_margin + art.card_height;
        // The sums are done in floating point and cut to whole pixels once at the end. A picture
        // 301 wide in a width of 800 starts at 400 - 150.5 = 249.5, so at 249. Down, its middle
        // lies 45 percent of the way from below the first row of cards to the bottom.
        int left = (int)(width * 0.5 - art.win.width * 0.5);
        int top = (int)((height - band_top) * 0.45 + band_top - art.win.height * 0.5);
        game_draw(&out, art.win, game_picture_flags_win, Rect32{0, 0, art.win.width, art.win.height}, left, top);
    }
    int slot_count = (int)board.slots.size();
    for (int slot = 0; slot < slot_count; slot++) {
        int left = game_slot_x(slot, width, slot_count, art);
        game_draw(&out, art.marker, game_picture_flags_marker, Rect32{0, 0, art.card_width, art.card_height},
                  left, game_margin);
        // Later cards are drawn over earlier ones, which leaves the top strip of card_step rows of
        // each covered card, the part game_read_board reads.
        for (size_t j = 0; j < board.slots[slot].size(); j++) {
            SeenCard card = board.slots[slot][j];
            Rect32 cell = {(card.rank - 1) * art.card_width, (card.suit - 1) * art.card_height, art.card_width,
                           art.card_height};
            game_draw(&out, art.atlas, game_picture_flags_atlas, cell, left, game_margin + (int)j * art.card_step);
        }
    }
    (void)game_picture_flags_tile; // the background is copied whole, whatever its alpha
    // game_grab stores no alpha either, so the two pictures can be compared value for value.
    for (uint32_t &pixel : out.pixels) pixel &= 0xFFFFFF;
    return out;
}

// Returns -1 when the sizes differ. Otherwise first_x and first_y, which may be null, receive the
// first difference in reading order; they are not written when there is none.
int game_count_differences(const Picture &a, const Picture &b, int *first_x, int *first_y) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            size_t i = (size_t)y * a.width + x;
            if ((a.pixels[i] & 0xFFFFFF) == (b.pixels[i] & 0xFFFFFF)) continue;
            if (count++ == 0) {
                if (first_x) *first_x = x;
                if (first_y) *first_y = y;
            }
        }
    return count;
}

bool game_outline_at(const Picture &window, Rect32 rect, uint32_t color) {
    // Parts of the outline beyond the window are ignored, but at least one pixel must have been
    // seen. color has to be a plain 24-bit value, since the window's pixels are masked to that
    // before the comparison.
    int checked = 0;
    auto bar = [&](int left, int top, int w, int h) {
        for (int y = top; y < top + h; y++)
            for (int x = left; x < left + w; x++) {
                if (x < 0 || y < 0 || x >= window.width || y >= window.height) continue;
                if ((window.pixels[(size_t)y * window.width + x] & 0xFFFFFF) != color) return false;
                checked++;
            }
        return true;
    };
    // The bars are 3 pixels thick, and the side bars leave out the corners that the top and bottom
    // ones cover. For a rectangle of 100x150 at 20, 20 they take rows 20 to 22 and 167 to 169,
    // with the sides from 23 to 166.
    return bar(rect.x, rect.y, rect.w, 3) && bar(rect.x, rect.y + rect.h - 3, rect.w, 3) &&
           bar(rect.x, rect.y + 3, 3, rect.h - 6) && bar(rect.x + rect.w - 3, rect.y + 3, 3, rect.h - 6) &&
           checked > 0;
}

// Checks the condition on which game_read_board recognises covered cards: any two of the 52 strips
// must differ somewhere. The numbers map to cards by 13, so 14 is suit 2, rank 2.
bool game_atlas_strips_distinct(const GameArt &art) {
    for (int a = 0; a < 52; a++)
        for (int b = a + 1; b < 52; b++) {
            SeenCard first = {a / 13 + 1, a % 13 + 1}, second = {b / 13 + 1, b % 13 + 1};
            bool differ = false;
            for (int y = 0; y < art.card_step && !differ; y++)
                for (int x = 0; x < art.card_width && !differ; x++) {
                    uint32_t p = game_cell_pixel(art, first, x, y), q = game_cell_pixel(art, second, x, y);
                    // The difference has to be at a pixel opaque in both cards, because
                    // game_card_matches skips the others.
                    differ = p >> 24 == 255 && q >> 24 == 255 && p != q;
                }
            if (!differ) return false;
        }
    return true;
}

// Whether a row of the window shows the background, as the game draws it.
static bool game_background_row(const Picture &window, const GameArt &art, int y) {
    // A row that the window does not have counts as not showing the background, so a wait for a
    // newly added row goes on until the window has grown.
    if (y < 0 || y >= window.height) return false;
    for (int x = 0; x < window.width; x++) {
        uint32_t tile = art.tile.pixels[(size_t)(y % art.tile.height) * art.tile.width + x % art.tile.width];
        if ((window.pixels[(size_t)y * window.width + x] & 0xFFFFFF) != (tile & 0xFFFFFF)) return false;
    }
    return true;
}

// A drawn frame shows the background in the right margin, where no card reaches.
static bool game_background_in_corner(const Picture &window, const GameArt &art) {
    // The 12x12 pixels at the bottom right are checked; a window under 16 pixels either way is
    // refused before the coordinates could go below zero.
    if (window.width < 16 || window.height < 16) return false;
    for (int y = window.height - 12; y < window.height; y++)
        for (int x = window.width - 12; x < window.width; x++) {
            uint32_t tile = art.tile.pixels[(size_t)(y % art.tile.height) * art.tile.width + x % art.tile.width];
            if ((window.pixels[(size_t)y * window.width + x] & 0xFFFFFF) != (tile & 0xFFFFFF)) return false;
        }
    return true;
}

bool game_wait_board(GameRun *run, const GameArt &art, int slot_count, Board *board) {
    // Moving the pointer off the cards comes first, as a hover outline would keep the board from
    // being read.
    game_park_mouse(run);
    Picture window;
    return game_wait_until(run, &window, [&](const Picture &now) {
        // This small test keeps a blank or half drawn window from being read as a board and spares
        // the costly reading. board is overwritten at each attempt, so after a timeout it may hold
        // an unreadable one.
        if (!game_background_in_corner(now, art)) return false;
        *board = game_read_board(now, art, slot_count);
        return board->readable;
    });
}

// Looks only at the last card of each slot and only at ranks, so the move found may still be
// refused where suits must match. The lowest source slot wins, then the lowest target; from and to
// are not written when there is no such pair.
bool game_find_card_onto_card(const Board &board, int *from, int *to) {
    for (int s = 0; s < (int)board.slots.size(); s++)
        for (int t = 0; t < (int)board.slots.size(); t++) {
            if (s == t || board.slots[s].empty() || board.slots[t].empty()) continue;
            if (board.slots[t].back().rank == board.slots[s].back().rank + 1) {
                *from = s;
                *to = t;
                return true;
            }
        }
    return false;
}

bool game_find_move_onto_card(const Board &board, GameMove *move) {
    int from = 0, to = 0;
    if (!game_find_card_onto_card(board, &from, &to)) return false;
    *move = GameMove{from, (int)board.slots[from].size() - 1, to};
    return true;
}

// Gives the whole face, even when other cards cover part of it. Card 0 of an empty slot is allowed
// and gives the place of the marker.
Rect32 game_card_rect(const Board &board, int slot, int card, int client_width, const GameArt &art) {
    int slot_count = (int)board.slots.size();
    return Rect32{game_slot_x(slot, client_width, slot_count, art), game_margin + card * art.card_step,
                  art.card_width, art.card_height};
}

// The hover outline of the run from `card` to the last card of `slot`.
static Rect32 game_run_rect(const Board &board, int slot, int card, int client_width, const GameArt &art) {
    Rect32 rect = game_card_rect(board, slot, card, client_width, art);
    int count = (int)board.slots[slot].size();
    // With five cards, a step of 37 and a height of 150, the run from card 2 is 2 * 37 + 150 = 224
    // high.
    rect.h = (count - 1 - card) * art.card_step + art.card_height;
    return rect;
}

// Drags with real pointer events. With expect_pickup each stage is confirmed by the lifted run
// itself; without it the run must stay put, so other visible changes have to show that the game
// has handled each event. On failure why names the stage that went wrong.
bool game_drag(GameRun *run, const GameArt &art, const Board &board, int slot, int card, int to_x, int to_y,
               bool expect_pickup, std::string *why) {
    Picture now;
    if (!game_grab(run, &now)) {
        *why = "cannot read the window";
        return false;
    }
    int width = now.width;
    Rect32 run_rect = game_run_rect(board, slot, card, width, art);
    // Grabs in the middle of the top strip, the only part of a covered card that can be hit: 18
    // pixels below its top for a step of 37.
    int from_x = run_rect.x + art.card_width / 2, from_y = run_rect.y + art.card_step / 2;

    // A last card elsewhere whose hover outline shows that the game has caught up.
    Rect32 probe = {0, 0, 0, 0};
    // A width of 0 means that no probe has been found. A card under the target is passed over,
    // because the pointer arriving there would keep its outline up and the wait for it to vanish
    // would time out.
    for (size_t s = 0; s < board.slots.size() && !probe.w; s++) {
        if ((int)s == slot || board.slots[s].empty()) continue;
        Rect32 candidate = game_run_rect(board, (int)s, (int)board.slots[s].size() - 1, width, art);
        bool holds_target = to_x >= candidate.x && to_x <= candidate.x + candidate.w && to_y >= candidate.y &&
                            to_y <= candidate.y + candidate.h;
        if (!holds_target) probe = candidate;
    }
    // Visits the probe before going to the target. The outline appearing and then vanishing are
    // two visible proofs that the game has handled the motion up to the final position.
    auto synced_move = [&](int x, int y, const char *step) {
        game_move_mouse(run, probe.x + probe.w / 2, probe.y + probe.h / 2);
        if (!game_wait_until(run, &now, [&](const Picture &p) { return game_outline_at(p, probe); })) {
            *why = std::string("no hover outline on the probe card ") + step;
            return false;
        }
        game_move_mouse(run, x, y);
        if (!game_wait_until(run, &now, [&](const Picture &p) { return !game_outline_at(p, probe); })) {
            *why = std::string("the probe outline stays ") + step;
            return false;
        }
        return true;
    };
    if (!expect_pickup && !probe.w) {
        *why = "no card to probe with";
        return false;
    }

    // Presses and releases take the pointer's position when the game handles
    // them, not when they were sent, so the pointer stays put until a redraw
    // shows that the game has handled them. A key that does nothing in the
    // game asks for that redraw; a taller window does when nothing would show.
    // NOTE: a window manager that grabs the button to focus on click holds the
    // press back until it lets it through, and the key may overtake it; so
    // the key is tapped again until the picture shows the press was handled.
    auto key_redraw = [&](Picture before, const char *step) {
        // before is a copy on purpose: the callers pass now, which the waits below overwrite. Each
        // tap gets 500 ms to show a change before the key is tapped again, until the overall
        // deadline.
        long long deadline = game_now_ms() + game_wait_ms;
        while (game_now_ms() < deadline) {
            game_press_key(run, XK_Shift_L);
            if (game_wait_until(run, &now, [&](const Picture &p) {
                    return p.width != before.width || p.height != before.height || p.pixels != before.pixels;
                }, 500))
                return true;
        }
        *why = std::string("no redraw ") + step;
        return false;
    };
    auto taller_redraw = [&](const char *step) {
        Rect32 client = {0, 0, 0, 0};
        game_client_rect(run, &client);
        // One more row makes the game draw again. With a height of 600 the wait is for a height of
        // 601 and for background in row 600, which did not exist before. Each call leaves the
        // window one pixel taller.
        game_resize(run, client.w, client.h + 1);
        if (game_wait_until(run, &now, [&](const Picture &p) {
                return p.height == client.h + 1 && game_background_row(p, art, client.h);
            }))
            return true;
        *why = std::string("no redraw of the taller window ") + step;
        return false;
    };
    int slot_count = (int)board.slots.size();
    if (expect_pickup) {
        game_move_mouse(run, from_x, from_y);
        if (!game_wait_until(run, &now, [&](const Picture &p) { return game_outline_at(p, run_rect); })) {
            *why = "no hover outline around the run";
            return false;
        }
        // The press frame still shows the outline; the next one the lifted run,
        // in its place.
        game_button(run, true);
        if (!key_redraw(now, "after the press")) return false;
        // now holds the picture after the redraw. An outline still in place means that the run was
        // not picked up.
        if (game_outline_at(now, run_rect)) {
            *why = "the press did not lift the run";
            return false;
        }
        // Lifted and moved, its faint copy makes the board unreadable.
        game_move_mouse(run, to_x, to_y);
        if (!game_wait_until(run, &now, [&](const Picture &p) { return !game_read_board(p, art, slot_count).readable; })) {
            *why = "the lifted run did not follow the mouse";
            return false;
        }
        // The release frame still shows the drag; the next one the result.
        game_button(run, false);
        if (!key_redraw(now, "after the release")) return false;
    } else {
        // The pointer reaches the card before the press and stays there until the taller window
        // shows that the press was handled. The second synced_move then needs the probe's hover
        // outline to appear while the button is down.
        if (!synced_move(from_x, from_y, "before the press")) return false;
        game_button(run, true);
        if (!taller_redraw("after the press")) return false;
        if (!synced_move(to_x, to_y, "after the press")) return false;
        game_button(run, false);
        if (!taller_redraw("after the release")) return false;
    }
    game_park_mouse(run);
    return true;
}

// The middle of the slot's last card, or of its marker when the slot is empty, as a point to drop
// on.
void game_slot_point(const Board &board, int slot, int client_width, const GameArt &art, int *x, int *y) {
    int count = (int)board.slots[slot].size();
    Rect32 rect = game_card_rect(board, slot, count > 0 ? count - 1 : 0, client_width, art);
    *x = rect.x + rect.w / 2;
    *y = rect.y + rect.h / 2;
}

// --- what the rules allow -------------------------------------------------------------

bool model_run_is_movable(const Board &board, int slot, int card, const GameRules &rules) {
    const std::vector<SeenCard> &cards = board.slots[slot];
    // Each card must be exactly one rank below the one before it; the suit matters only under its
    // rule. A single last card needs no comparison, and an index past the end is refused by the
    // return.
    for (size_t j = (size_t)card + 1; j < cards.size(); j++) {
        if (cards[j].rank != cards[j - 1].rank - 1) return false;
        if (rules.cannot_move_mixed_suit_stacks && cards[j].suit != cards[j - 1].suit) return false;
    }
    return card >= 0 && card < (int)cards.size();
}

// card must be a valid index, because it is used without a check; model_drag makes sure by asking
// model_run_is_movable first.
bool model_can_drop(const Board &board, int slot, int card, int target, const GameRules &rules) {
    if (target < 0 || target >= (int)board.slots.size() || target == slot) return false;
    SeenCard first = board.slots[slot][card];
    const std::vector<SeenCard> &onto = board.slots[target];
    // Rank 13 is the King. An empty slot takes any card unless the rule reserves it for Kings.
    if (onto.empty()) return !rules.only_king_into_empty || first.rank == 13;
    if (onto.back().rank != first.rank + 1) return false;
    return !rules.only_same_suit_stacks || onto.back().suit == first.suit;
}

// Takes a King-to-Ace run of one suit off the slot if one is there.
static bool model_take_off(std::vector<SeenCard> *cards, const GameRules &rules) {
    // Position of the King that opens the run being followed, or -1 when none is open. A second
    // King simply starts a new run.
    int king = -1;
    for (int j = 0; j < (int)cards->size(); j++) {
        SeenCard card = (*cards)[j];
        // Under this rule the scan gives up at the first card after the top one where no run is
        // open: in a slot with 7, K, Q it stops at the King.
        if (rules.only_complete_stack_on_empty && j > 0 && king < 0) return false;
        if (card.rank == 13) {
            king = j;
            continue;
        }
        // An open run means that the King lies before j, so looking at card j - 1 is within the
        // slot.
        bool continues = king >= 0 && card.suit == (*cards)[j - 1].suit && card.rank == (*cards)[j - 1].rank - 1;
        if (!continues) {
            king = -1;
            continue;
        }
        if (card.rank == 1) {
            // Cuts the slot from the King onwards. With a 5 above a full run the King is at index
            // 1, and one card remains.
            cards->resize(king);
            return true;
        }
    }
    return false;
}

// Predicts the board after a drag. A move the rules refuse gives the board back unchanged, with
// won false.
Board model_drag(const Board &board, int slot, int card, int target, const GameRules &rules, bool *won) {
    *won = false;
    if (!model_run_is_movable(board, slot, card, rules) || !model_can_drop(board, slot, card, target, rules))
        return board;
    Board after = board;
    std::vector<SeenCard> &from = after.slots[slot];
    std::vector<SeenCard> &onto = after.slots[target];
    // model_can_drop refuses the slot itself as a target, so these are two different vectors and
    // the insertion does not read from the one it changes.
    onto.insert(onto.end(), from.begin() + card, from.end());
    from.resize(card);
    // Only the slot that received cards is searched for a complete run. won is worked out only
    // after a run has come off, and needs each slot to be empty.
    if (model_take_off(&onto, rules)) {
        *won = true;
        for (const auto &cards : after.slots) *won = *won && cards.empty();
    }
    return after;
}
