// End-to-end tests of the game under load and bad input: an idle window draws
// nothing, a window larger than the screen, a close behind a burst of input,
// and X events nobody should send it.
#include "game_fixture.h"

// After GoogleTest: Xlib's macros (None, True, Bool, Status) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The damage reports of the game's window, read on a connection of our own.
// Every drawing into the window reports, even one that leaves the pixels as
// they were. The waits give up when the game has ended.
class DamageWatch {
public:
    ~DamageWatch() {
        if (!display_) return;
        if (damage_) XDamageDestroy(display_, damage_);
        XCloseDisplay(display_);
    }

    bool open(GameRun *run) {
        run_ = run;
        display_ = XOpenDisplay(nullptr);
        int error_base = 0, major = 1, minor = 1;
        if (!display_ || !XDamageQueryExtension(display_, &event_base_, &error_base) ||
            !XDamageQueryVersion(display_, &major, &minor))
            return false;
        damage_ = XDamageCreate(display_, run->client, XDamageReportRawRectangles);
        XSync(display_, False);
        return damage_ != 0;
    }

    // The reports that the server has sent up to now.
    int drain() {
        XSync(display_, False);
        int count = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_base_ + XDamageNotify) count++;
        }
        return count;
    }

    // The reports that arrive within period_ms.
    int count_over(int period_ms) {
        long long end = game_now_ms() + period_ms;
        int count = drain();
        while (game_now_ms() < end) {
            game_pause_ms(10);
            count += drain();
        }
        return count;
    }

    // Waits for the first report; false when none arrives in time.
    bool wait_for_report(int timeout_ms) {
        long long deadline = game_now_ms() + timeout_ms;
        for (;;) {
            if (drain() > 0) return true;
            if (game_now_ms() > deadline || game_wait_exit(run_, 0)) return false;
            game_pause_ms(5);
        }
    }

    // Waits until quiet_ms pass without a report; false after timeout_ms.
    bool settle(int quiet_ms, int timeout_ms) {
        long long deadline = game_now_ms() + timeout_ms;
        long long quiet_since = game_now_ms();
        for (;;) {
            if (drain() > 0) quiet_since = game_now_ms();
            if (game_now_ms() - quiet_since >= quiet_ms) return true;
            if (game_now_ms() > deadline || game_wait_exit(run_, 0)) return false;
            game_pause_ms(10);
        }
    }

private:
    GameRun *run_ = nullptr;
    Display *display_ = nullptr;
    Damage damage_ = 0;
    int event_base_ = 0;
};

// User plus system CPU time of a process so far, in milliseconds; -1 if unreadable.
long long process_cpu_ms(int pid) {
    std::string stat = game_read_file("/proc/" + std::to_string(pid), "stat");
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(name_end + 1));
    std::string skipped;
    for (int i = 0; i < 11; i++) fields >> skipped;
    long long user = -1, system = -1;
    fields >> user >> system;
    if (!fields) return -1;
    return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

std::vector<std::string> error_lines(const std::string &log) {
    std::vector<std::string> lines;
    std::istringstream text(log);
    std::string line;
    while (std::getline(text, line))
        if (line.find("* ERROR *") != std::string::npos) lines.push_back(line);
    return lines;
}

bool wait_for_client_rect(GameRun *run, int x, int y, int width, int height, Rect32 *client) {
    long long deadline = game_now_ms() + game_wait_ms;
    for (;;) {
        if (game_client_rect(run, client) && client->x == x && client->y == y && client->w == width &&
            client->h == height)
            return true;
        if (game_now_ms() > deadline) return false;
        game_pause_ms(10);
    }
}

// Reads the client area of a window larger than the screen: the window goes to
// each place where another part of it shows on screen, and that part is read
// once the game has drawn into the window there again.
bool grab_in_parts(GameRun *run, DamageWatch *damage, Picture *whole, std::string *why) {
    Display *display = run->display;
    int screen = DefaultScreen(display);
    int screen_width = DisplayWidth(display, screen), screen_height = DisplayHeight(display, screen);
    Rect32 client = {0, 0, 0, 0};
    if (!game_client_rect(run, &client)) {
        *why = "no client rectangle";
        return false;
    }
    whole->width = client.w;
    whole->height = client.h;
    whole->pixels.assign((size_t)client.w * client.h, 0);
    std::vector<int> lefts, tops;
    for (int left = 0;; left += screen_width) {
        lefts.push_back(left + screen_width < client.w ? left : client.w - screen_width);
        if (left + screen_width >= client.w) break;
    }
    for (int top = 0;; top += screen_height) {
        tops.push_back(top + screen_height < client.h ? top : client.h - screen_height);
        if (top + screen_height >= client.h) break;
    }
    // The corner of the screen shows the bottom right of each part, below the cards.
    XTestFakeMotionEvent(display, screen, screen_width - 1, screen_height - 1, CurrentTime);
    for (int top : tops)
        for (int left : lefts) {
            std::string part = std::to_string(left) + "," + std::to_string(top);
            XMoveWindow(display, run->client, -left, -top);
            XSync(display, False);
            Rect32 moved = {0, 0, 0, 0};
            if (!wait_for_client_rect(run, -left, -top, client.w, client.h, &moved)) {
                *why = "the window did not move to show " + part;
                return false;
            }
            // Whatever the game draws from now on lands in the new place. Every
            // event makes it draw, even a key that does nothing in the game.
            damage->drain();
            game_press_key(run, XK_Shift_L);
            if (!damage->wait_for_report(game_wait_ms)) {
                *why = "nothing drawn after the move to " + part;
                return false;
            }
            XImage *image = XGetImage(display, run->client, left, top, (unsigned)screen_width,
                                      (unsigned)screen_height, AllPlanes, ZPixmap);
            if (!image) {
                *why = "cannot read the part at " + part;
                return false;
            }
            for (int y = 0; y < screen_height; y++)
                for (int x = 0; x < screen_width; x++)
                    whole->pixels[(size_t)(top + y) * client.w + left + x] =
                        (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
            XDestroyImage(image);
        }
    return true;
}

} // namespace

// --- an idle window ------------------------------------------------------------------

class GameIdle : public GameDesktopTest {};

TEST_P(GameIdle, DrawsNothingWithoutInputAndDrawsAgainOnTheNextEvent) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board)); // the mouse is parked where no card is
    DamageWatch damage;
    ASSERT_TRUE(damage.open(&run)) << "no DAMAGE extension";
    // The start and the window manager's last words may still be drawn.
    ASSERT_TRUE(damage.settle(500, game_wait_ms)) << "the window never stays undrawn for half a second";

    long long cpu_before = process_cpu_ms(run.pid), wall_before = game_now_ms();
    int reports = damage.count_over(1500);
    long long cpu_ms = process_cpu_ms(run.pid) - cpu_before, wall_ms = game_now_ms() - wall_before;
    ASSERT_GE(cpu_before, 0) << "cannot read /proc/" << run.pid << "/stat";
    printf("idle for %lld ms: %lld ms of CPU time, %d damage reports\n", wall_ms, cpu_ms, reports);
    RecordProperty("idle_ms", (int)wall_ms);
    RecordProperty("idle_cpu_ms", (int)cpu_ms);
    EXPECT_EQ(reports, 0) << "the window was drawn without input";
    EXPECT_LT(cpu_ms, wall_ms) << "busy all the time while idle";

    // One motion onto a card: the next frame draws (its hover outline).
    Picture window;
    ASSERT_TRUE(game_grab(&run, &window));
    Rect32 card = game_card_rect(board, 0, (int)board.slots[0].size() - 1, window.width, art);
    game_move_mouse(&run, card.x + card.w / 2, card.y + card.h / 2);
    EXPECT_TRUE(damage.wait_for_report(game_wait_ms)) << "a motion over a card was not drawn";
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) { return game_outline_at(p, card); }))
        << "no hover outline";

    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameIdle, ::testing::Values(Desktop::bare, Desktop::openbox), desktop_test_name);

// --- a window larger than the screen ----------------------------------------------------

class GameHugeWindow : public GameTest {};

TEST_F(GameHugeWindow, OpensAtTheRememberedSizeDrawsTheWholeBoardAndClosesCleanly) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(game_write_window_state(dir, 1, 0, 0, 3000, 2000));
    ASSERT_TRUE(launch());
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    printf("asked for 3000x2000 on 1280x1024, got %dx%d at %d,%d\n", client.w, client.h, client.x, client.y);
    RecordProperty("client", std::to_string(client.w) + "x" + std::to_string(client.h) + " at " +
                                 std::to_string(client.x) + "," + std::to_string(client.y));
    Picture whole;
    if (game_backend() == GameBackend::x11) {
        // Without a window manager nothing stands between the request and the server.
        EXPECT_EQ(client.w, 3000);
        EXPECT_EQ(client.h, 2000);
        DamageWatch damage;
        ASSERT_TRUE(damage.open(&run)) << "no DAMAGE extension";
        std::string why;
        ASSERT_TRUE(grab_in_parts(&run, &damage, &whole, &why)) << why;
    } else {
        // NOTE: Win32 keeps a window within its largest tracking size, the
        // screen's size with the frame around it, so the window opens as
        // large as that and no larger; the parts that stick out are read
        // from the picture the redirected window draws into.
        EXPECT_LT(client.w, 3000);
        EXPECT_LT(client.h, 2000);
        EXPECT_GE(client.w, 1280 - 32);
        EXPECT_GE(client.h, 1024 - 64);
        ASSERT_TRUE(game_wait_until(&run, &whole, [&](const Picture &picture) {
            return game_read_board(picture, art, 9).readable;
        })) << "no board on the window";
    }
    Board board = game_read_board(whole, art, 9);
    ASSERT_TRUE(board.readable) << game_board_text(board);
    size_t cards = 0;
    for (const auto &slot : board.slots) cards += slot.size();
    EXPECT_EQ(cards, 52u) << game_board_text(board);
    Picture expected = game_render_board(art, board, whole.width, whole.height, false);
    int x = -1, y = -1;
    EXPECT_EQ(game_count_differences(whole, expected, &x, &y), 0) << "first at " << x << "," << y;

    ASSERT_FALSE(game_wait_exit(&run, 0)) << "the game ended with " << run.exit_code;
    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> errors = error_lines(game_read_log(dir));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// --- a close behind a burst of input --------------------------------------------------

namespace {

// Clicks on the board below the cards, each after a motion to its place, as
// fast as XTest sends them.
void burst_of_clicks(GameRun *run, int clicks, unsigned *seed) {
    Rect32 client = {0, 0, 0, 0};
    game_client_rect(run, &client);
    int screen = DefaultScreen(run->display);
    for (int i = 0; i < clicks; i++) {
        *seed = *seed * 1103515245u + 12345u;
        int x = (int)((*seed >> 8) % (unsigned)client.w);
        int y = client.h / 2 + (int)((*seed >> 20) % (unsigned)(client.h / 2));
        XTestFakeMotionEvent(run->display, screen, client.x + x, client.y + y, CurrentTime);
        XTestFakeButtonEvent(run->display, 1, True, CurrentTime);
        XTestFakeButtonEvent(run->display, 1, False, CurrentTime);
        if (i % 64 == 63) XFlush(run->display);
    }
    XSync(run->display, False);
}

} // namespace

class GameCloseBehindInput : public GameDesktopTest {
protected:
    // Asks the window to close as this desktop does and waits for the end;
    // *took_ms is the time from the request to the end.
    bool timed_close(long long *took_ms) {
        long long asked = game_now_ms();
        game_ask_to_close(&run, window_manager);
        bool ended = game_wait_exit(&run, 60000);
        *took_ms = game_now_ms() - asked;
        return ended;
    }
};

TEST_P(GameCloseBehindInput, EndsWithinASecondOfAnIdleCloseAndKeepsTheSizeBeforeIt) {
    ASSERT_TRUE(open_desktop(1280, 1024));
    // What a close costs with nothing queued: the system's own part in
    // ending the program (Wine without a window manager waits two seconds
    // for one to withdraw the window) is not the queue's.
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    long long idle_close_ms = 0;
    ASSERT_TRUE(timed_close(&idle_close_ms)) << "the idle game did not end";
    EXPECT_EQ(run.exit_code, 0);

    ASSERT_TRUE(launch());
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    // Far more input than the game takes in a second, one event a frame; the
    // resize lands in the middle of it, behind hundreds of clicks.
    unsigned seed = 4242;
    burst_of_clicks(&run, 400, &seed);
    game_resize(&run, 1000, 700);
    Rect32 client = {0, 0, 0, 0};
    long long deadline = game_now_ms() + game_wait_ms;
    while (!(game_client_rect(&run, &client) && client.w == 1000 && client.h == 700) && game_now_ms() < deadline)
        game_pause_ms(10);
    ASSERT_EQ(client.w, 1000);
    ASSERT_EQ(client.h, 700);
    burst_of_clicks(&run, 200, &seed);
    // The close comes while the game works through the burst, half a second
    // in, when the system has read what was queued and hands it out one by one.
    DamageWatch damage;
    ASSERT_TRUE(damage.open(&run)) << "no DAMAGE extension";
    ASSERT_TRUE(damage.wait_for_report(game_wait_ms)) << "nothing of the burst drawn";
    game_pause_ms(500);
    damage.drain();
    ASSERT_TRUE(damage.wait_for_report(game_wait_ms)) << "the game is through the burst already";
    ASSERT_FALSE(game_wait_exit(&run, 0)) << "the game ended with " << run.exit_code;

    long long close_ms = 0;
    bool ended = timed_close(&close_ms);
    printf("a close took %lld ms with nothing queued, %lld ms behind the burst\n", idle_close_ms, close_ms);
    ASSERT_TRUE(ended) << "the game did not end";
    EXPECT_LE(close_ms, idle_close_ms + 1000) << "the close waited for the input queued before it";
    EXPECT_EQ(run.exit_code, 0);

    std::string state = game_read_file(dir, "remember.state");
    int32_t words[5] = {};
    ASSERT_EQ(state.size(), sizeof(words));
    memcpy(words, state.data(), sizeof(words));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[3], 1000) << "the resize before the close is not remembered";
    EXPECT_EQ(words[4], 700);
    std::vector<std::string> errors = error_lines(game_read_log(dir));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Desktops, GameCloseBehindInput, ::testing::Values(Desktop::bare, Desktop::openbox),
                         desktop_test_name);

// --- stray and unknown events ---------------------------------------------------------

namespace {

// A client on its own connection that plays a drag source, and the one that
// sends the game whatever else it does not expect.
class StrayClient {
public:
    ~StrayClient() {
        if (display) XCloseDisplay(display);
    }

    bool open(unsigned long target) {
        display = XOpenDisplay(nullptr);
        game = target;
        return display != nullptr;
    }

    Atom atom(const char *name) { return XInternAtom(display, name, False); }

    void send(unsigned long window, Atom type, int format, const long data[5]) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = format;
        for (int i = 0; i < 5; i++) event.xclient.data.l[i] = data[i];
        XSendEvent(display, game, False, NoEventMask, &event);
        XFlush(display);
    }

    void send_dnd(const char *type, unsigned long source, long l1, long l2, long l3, long l4) {
        const long data[5] = {(long)source, l1, l2, l3, l4};
        send(game, atom(type), 32, data);
    }

    unsigned long make_source() {
        unsigned long source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XSync(display, False);
        return source;
    }

    // Waits for an event of that type, skipping others: a client message of
    // that message type (sent to one of our sources, whatever its window field
    // says), or an event for the source window.
    bool wait_for(int type, unsigned long source, Atom message_type, XEvent *found) {
        long long deadline = game_now_ms() + game_wait_ms;
        for (;;) {
            while (XPending(display)) {
                XNextEvent(display, found);
                if (found->type != type) continue;
                if (type == ClientMessage ? found->xclient.message_type != message_type
                                          : found->xany.window != source)
                    continue;
                return true;
            }
            if (game_now_ms() > deadline) return false;
            game_pause_ms(5);
        }
    }

    Display *display = nullptr;
    unsigned long game = 0;
};

struct StrayMessage {
    const char *type;     // message type
    int format;
    const char *protocol; // for WM_PROTOCOLS: the protocol atom, or null for data.l[0] below
    long first;           // data.l[0] when no protocol is named
};

const StrayMessage stray_messages[] = {
    {"TARVISH_E2E_UNKNOWN_MESSAGE", 32, nullptr, 12345},
    {"TARVISH_E2E_UNKNOWN_MESSAGE", 16, nullptr, -1},
    {"TARVISH_E2E_UNKNOWN_MESSAGE", 8, nullptr, 0x7f7f7f7f},
    {"_NET_WM_STATE", 32, nullptr, 1},
    {"XdndStatus", 32, nullptr, 1},    // to a window that never dragged anything
    {"XdndFinished", 32, nullptr, 1},
    {"XdndPosition", 32, nullptr, 0},  // no drag has entered
    {"XdndDrop", 32, nullptr, 0},
    {"WM_PROTOCOLS", 32, "TARVISH_E2E_UNKNOWN_PROTOCOL", 0},
    {"WM_PROTOCOLS", 32, "WM_TAKE_FOCUS", 0},
    {"WM_PROTOCOLS", 32, "_NET_WM_SYNC_REQUEST", 0},
    {"WM_PROTOCOLS", 32, nullptr, 0},          // no protocol at all
    {"WM_PROTOCOLS", 32, nullptr, 0x1ffffff0}, // a number that is no atom
};

struct StrayProperty {
    const char *name;
    const char *type;
    int format;
    int count; // items
};

// Unknown properties, and the ones the game reads, filled with rubbish.
const StrayProperty stray_properties[] = {
    {"TARVISH_E2E_TEXT", "STRING", 8, 1000},
    {"TARVISH_E2E_NUMBERS", "INTEGER", 32, 200},
    {"TARVISH_E2E_SHORTS", "TARVISH_E2E_TYPE", 16, 333},
    {"TARVISH_E2E_EMPTY", "STRING", 8, 0},
    {"_NET_FRAME_EXTENTS", "CARDINAL", 32, 1},
    {"_NET_FRAME_EXTENTS", "CARDINAL", 16, 4},
    {"_NET_WM_STATE", "ATOM", 32, 40},
    {"WM_STATE", "WM_STATE", 8, 3},
};

} // namespace

class GameStrayEvents : public GameTest {};

TEST_F(GameStrayEvents, LeaveTheGameAnsweringAndClosingWithExitCodeZero) {
    ASSERT_TRUE(open_display(1280, 1024, false));
    ASSERT_TRUE(launch());
    Board board;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    DamageWatch damage;
    ASSERT_TRUE(damage.open(&run)) << "no DAMAGE extension";
    ASSERT_TRUE(damage.settle(500, game_wait_ms)) << "the window never stays undrawn for half a second";
    StrayClient stray;
    ASSERT_TRUE(stray.open(run.client));
    Display *display = stray.display;
    unsigned seed = 777;
    auto next_random = [&]() {
        seed = seed * 1103515245u + 12345u;
        return (long)(seed >> 4);
    };
    Rect32 client = {0, 0, 0, 0};
    ASSERT_TRUE(game_client_rect(&run, &client));
    long inside = (long)(client.x + 100) << 16 | (client.y + 100);
    Atom uri_list = stray.atom("text/uri-list"), copy = stray.atom("XdndActionCopy");
    Atom status = stray.atom("XdndStatus");
    XEvent reply;

    // A drag that enters, moves, and leaves; its types are in XdndTypeList.
    unsigned long source = stray.make_source();
    Atom types[4] = {stray.atom("TARVISH_E2E_TYPE_A"), stray.atom("TARVISH_E2E_TYPE_B"),
                     stray.atom("TARVISH_E2E_TYPE_C"), uri_list};
    XChangeProperty(display, source, stray.atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)types, 4);
    stray.send_dnd("XdndEnter", source, 5L << 24 | 1, 0, 0, 0);
    stray.send_dnd("XdndPosition", source, 0, inside, CurrentTime, (long)copy);
    ASSERT_TRUE(stray.wait_for(ClientMessage, source, status, &reply)) << "no XdndStatus for a position";
    stray.send_dnd("XdndLeave", source, 0, 0, 0, 0);

    // A drop whose source vanishes while the game asks it for the files.
    source = stray.make_source();
    stray.send_dnd("XdndEnter", source, 5L << 24, (long)uri_list, 0, 0);
    stray.send_dnd("XdndPosition", source, 0, inside, CurrentTime, (long)copy);
    ASSERT_TRUE(stray.wait_for(ClientMessage, source, status, &reply)) << "no XdndStatus for a position";
    XSetSelectionOwner(display, stray.atom("XdndSelection"), source, CurrentTime);
    stray.send_dnd("XdndDrop", source, 0, CurrentTime, 0, 0);
    // NOTE: under Wine the drag protocol is Wine's, which asks for the data
    // when the drag enters rather than at the drop, so nothing is asked here.
    if (game_backend() == GameBackend::x11) {
        ASSERT_TRUE(stray.wait_for(SelectionRequest, source, 0, &reply)) << "the drop did not ask for the files";
    }
    XDestroyWindow(display, source);
    XSync(display, False);

    // A source that vanishes between two positions, then drops and leaves,
    // then enters again with its list of types gone with it.
    source = stray.make_source();
    stray.send_dnd("XdndEnter", source, 5L << 24, (long)uri_list, 0, 0);
    stray.send_dnd("XdndPosition", source, 0, inside, CurrentTime, (long)copy);
    ASSERT_TRUE(stray.wait_for(ClientMessage, source, status, &reply)) << "no XdndStatus for a position";
    XDestroyWindow(display, source);
    XSync(display, False);
    stray.send_dnd("XdndPosition", source, 0, inside, CurrentTime, (long)copy);
    stray.send_dnd("XdndDrop", source, 0, CurrentTime, 0, 0);
    stray.send_dnd("XdndLeave", source, 0, 0, 0, 0);
    // NOTE: Wine's own drag code reads the list of types from the source
    // without guarding against a window that is gone, and the X error ends
    // the program; a Windows program never meets X, so under Wine the game
    // is spared this one.
    if (game_backend() == GameBackend::x11) {
        stray.send_dnd("XdndEnter", source, 5L << 24 | 1, 0, 0, 0);
        stray.send_dnd("XdndPosition", source, 0, inside, CurrentTime, (long)copy);
    }

    // Client messages of unknown types and protocols, with rubbish in them.
    for (int round = 0; round < 3; round++)
        for (const StrayMessage &m : stray_messages) {
            long data[5];
            for (long &word : data) word = next_random();
            data[0] = m.protocol ? (long)stray.atom(m.protocol) : m.first;
            stray.send(run.client, stray.atom(m.type), m.format, data);
        }

    // Properties set, appended to and deleted.
    for (const StrayProperty &p : stray_properties) {
        std::vector<long> items((size_t)p.count + 1);
        for (long &item : items) item = next_random();
        std::vector<char> bytes((size_t)p.count + 1), shorts((size_t)p.count * 2 + 2);
        for (char &byte : bytes) byte = (char)next_random();
        for (char &byte : shorts) byte = (char)next_random();
        unsigned char *data = p.format == 32   ? (unsigned char *)items.data()
                              : p.format == 16 ? (unsigned char *)shorts.data()
                                               : (unsigned char *)bytes.data();
        Atom name = stray.atom(p.name), type = stray.atom(p.type);
        XChangeProperty(display, run.client, name, type, p.format, PropModeReplace, data, p.count);
        XChangeProperty(display, run.client, name, type, p.format, PropModeAppend, data, p.count);
        XDeleteProperty(display, run.client, name);
        XChangeProperty(display, run.client, name, type, p.format, PropModeReplace, data, p.count);
    }
    for (const StrayProperty &p : stray_properties) XDeleteProperty(display, run.client, stray.atom(p.name));
    XSync(display, False);

    // Presses of keys without a symbol: the unused codes and those below the range.
    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    KeySym *map = XGetKeyboardMapping(display, (KeyCode)min_code, max_code - min_code + 1, &per_code);
    std::vector<int> bare_codes;
    for (int code = 0; code < 256; code++) {
        bool has_symbol = false;
        if (map && code >= min_code && code <= max_code)
            for (int i = 0; i < per_code; i++)
                has_symbol = has_symbol || map[(code - min_code) * per_code + i] != NoSymbol;
        if (!has_symbol) bare_codes.push_back(code);
    }
    if (map) XFree(map);
    ASSERT_FALSE(bare_codes.empty());
    for (int i = 0; i < 100; i++) {
        XEvent event;
        memset(&event, 0, sizeof(event));
        event.xkey.type = KeyPress;
        event.xkey.display = display;
        event.xkey.window = run.client;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = (unsigned)bare_codes[(size_t)i % bare_codes.size()];
        event.xkey.state = (unsigned)(next_random() & 0xff);
        event.xkey.same_screen = True;
        XSendEvent(display, run.client, False, KeyPressMask, &event);
    }
    XSync(display, False);

    // R held and let go hundreds of times, with clicks on the board below the cards.
    int screen = DefaultScreen(run.display);
    KeyCode r = XKeysymToKeycode(run.display, XK_r);
    for (int i = 0; i < 150; i++) {
        XTestFakeKeyEvent(run.display, r, True, CurrentTime);
        XTestFakeKeyEvent(run.display, r, False, CurrentTime);
        if (i % 3 == 0) {
            int x = (int)(next_random() % client.w), y = 330 + (int)(next_random() % (client.h - 340));
            unsigned button = 1 + (unsigned)(i / 3) % 5; // left, middle, right and both wheel turns
            XTestFakeMotionEvent(run.display, screen, client.x + x, client.y + y, CurrentTime);
            XTestFakeButtonEvent(run.display, button, True, CurrentTime);
            XTestFakeButtonEvent(run.display, button, False, CurrentTime);
        }
    }
    XSync(run.display, False);

    // The game reads the pointer when it handles an event, not from the event,
    // so nothing on the screen tells how far it got. But every one of the
    // last events draws, and none of those before does: the first drawing
    // shows that it has reached them, and a second without one that it is
    // through.
    long long start = game_now_ms();
    ASSERT_TRUE(damage.wait_for_report(120000)) << "nothing drawn; the game ended: " << game_wait_exit(&run, 0);
    ASSERT_TRUE(damage.settle(1000, 120000)) << "the game does not come to rest; it ended: " << game_wait_exit(&run, 0);
    printf("the game was through %lld ms after the last stray event\n", game_now_ms() - start);
    Picture window;
    ASSERT_TRUE(game_wait_board(&run, art, 9, &board));
    Board seen;
    game_press_key(&run, 'r');
    EXPECT_TRUE(game_wait_until(&run, &window, [&](const Picture &p) {
        seen = game_read_board(p, art, 9);
        return seen.readable && !game_boards_equal(seen, board);
    })) << "R was not answered";

    ASSERT_TRUE(close_game());
    EXPECT_EQ(run.exit_code, 0);
    // The game answers the drag sources and reads their lists of types; for
    // one that is gone those requests (SendEvent, GetProperty) fail, and the
    // failure is logged. Nothing else may be.
    for (const std::string &line : error_lines(game_read_log(dir))) {
        printf("expected: %s\n", line.c_str());
        EXPECT_TRUE(line == "* ERROR * X request 25 failed: BadWindow (invalid Window parameter)" ||
                    line == "* ERROR * X request 20 failed: BadWindow (invalid Window parameter)")
            << line;
    }
}
