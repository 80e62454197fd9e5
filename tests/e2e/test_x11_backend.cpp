// End-to-end tests of the X11 window backend inside the test process, each on
// its own Xvfb: window creation, close, the pump, input, presentation,
// monitors, centring, cursors, dropped files and the desktop's properties.
#include <gtest/gtest.h>

#include "os/x11/x11_private.h"
#include "base/base_file.h"
#include "base/base_str.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/x11_layer_reset.h"
#include "tests/e2e/x11_pump.h"

// Exercises the window backend from both sides: tests call its os_ functions in this process,
// while a second X connection, driver, plays the user, the window manager or another client. A
// test starts a display, opens a window, sends input through driver, then runs the pump with
// drain() or pump_until(). The registered callback copies what the pump reports into the global
// events, which tests filter and compare, often next to what the server itself says. Because
// events and the backend's state outlive a test, start() clears the one and TearDown() resets the
// other before the server is stopped.
#define Window X11Window
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Window

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const int SCREEN_WIDTH = 1024, SCREEN_HEIGHT = 768;

// Global because the callback gets nothing but the event, so it has no way to reach the fixture.
std::vector<Event> events;

int record_event(Event *event) {
    events.push_back(*event);
    return 0;
}

// Returns copies in order of arrival, so a result stays valid when events is cleared or grows
// during a later pump.
std::vector<Event> events_of(EventKind kind) {
    std::vector<Event> found;
    for (const Event &event : events) {
        if (event.kind == kind) found.push_back(event);
    }
    return found;
}

// The display is started by the test body and not in SetUp, because tests differ in whether they
// need a window manager or TCP, and some set environment variables first. start() has to come
// before open() and move_pointer_into().
struct BackendTest : testing::Test {
    // Zeroed, so that TearDown finds process ids of 0 and stops nothing when the display was not
    // started.
    VirtualDisplay virtual_display = {};
    Display *driver = nullptr; // a second client: the user's side
    std::vector<Window *> opened; // records to free once the test is over

    // A failed ASSERT leaves just this helper, not the test that called it. The failure is
    // recorded all the same, and the tests check their window before they use it.
    void start(bool window_manager, bool listen_tcp = false) {
        ASSERT_TRUE(start_virtual_display(&virtual_display, SCREEN_WIDTH, SCREEN_HEIGHT,
                                          window_manager, listen_tcp));
        driver = XOpenDisplay(virtual_display.name);
        ASSERT_NE(nullptr, driver);
        events.clear();
        os_set_event_callback(record_event);
    }

    void TearDown() override {
        // The backend keeps one connection per process; drop it, and all it
        // holds, with the server so that the next test starts from nothing.
        x11_reset_layer(&opened);
        if (driver) XCloseDisplay(driver);
        // Comes last, once both connections are closed: Xlib by default ends the process when it
        // uses a connection whose server is gone.
        stop_virtual_display(&virtual_display);
    }

    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A caller therefore
    // gets nullptr after a failure and checks for it. A window that is closed during the test
    // stays in opened, so its record can still be read until TearDown.
    Window *open(i32 width, i32 height, u32 flags = 0, Str title = STR_LIT("Test")) {
        Window *window = os_open_window(width, height, title, flags);
        EXPECT_NE(nullptr, window);
        if (window) opened.push_back(window);
        return window;
    }

    // XTest takes root coordinates, so the client area's origin is added: with client_x at 100, dx
    // of 30 moves the pointer to 130. Screen -1 stands for the screen the pointer is on. XSync
    // returns once the server has processed the motion.
    void move_pointer_into(Window *window, int dx, int dy) {
        XTestFakeMotionEvent(driver, -1, window->client_x + dx, window->client_y + dy, 0);
        XSync(driver, False);
    }

    // A window on a bare display with the pointer at (dx, dy) inside it and
    // every event up to then handled and forgotten.
    Window *open_with_pointer_inside(i32 width, i32 height, int dx, int dy) {
        // Starts the display itself, so a test that uses this helper must not call start() as
        // well.
        start(false);
        Window *window = open(width, height);
        if (!window) return nullptr;
        move_pointer_into(window, dx, dy);
        drain();
        events.clear();
        return window;
    }
};

// X11Window is Xlib's own Window type, renamed by the macro around the includes, while plain
// Window is the backend's record. This function goes from the record to the server's id.
X11Window id_of(Window *window) {
    return x11_window_id(window);
}

// Meant for format 8 properties, where count is a number of bytes. The length limit of 1024 is in
// units of 4 bytes, so text beyond 4096 bytes is cut. A property that does not exist gives an
// empty string.
std::string property_text(X11Window id, Atom property) {
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(x11.display, id, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        text.assign((char *)data, count);
        XFree(data);
    }
    return text;
}

TEST_F(BackendTest, OpensWithTheClientSizeAskedForAndTheTitle) {
    start(true);
    Window *window = open(840, 600, 0, STR_LIT("Tarvish Solitaire  |  0.8"));
    ASSERT_NE(nullptr, window);
    // Nothing is pumped between the open and these checks, so focus, size and position have to be
    // right by the time os_open_window returns.
    EXPECT_EQ(WINDOW_OPEN | WINDOW_FOCUSED, window->flags);
    EXPECT_EQ(840, window->client_width);
    EXPECT_EQ(600, window->client_height);
    X11Window root, child;
    int x, y;
    unsigned width, height, border, depth;
    XGetGeometry(x11.display, id_of(window), &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(840u, width);
    EXPECT_EQ(600u, height);
    // XGetGeometry gives x and y relative to the parent, which is the window manager's frame here.
    // Translating the window's (0, 0) to the root overwrites them with the screen position that
    // client_x and client_y hold.
    XTranslateCoordinates(x11.display, id_of(window), x11.root, 0, 0, &x, &y, &child);
    EXPECT_EQ(x, window->client_x);
    EXPECT_EQ(y, window->client_y);
    // The window manager's frame surrounds the client area.
    EXPECT_GT(window->outer_height, window->client_height);
    // Less or equal, since a frame may have no border on the left. The title bar makes the top
    // strictly smaller.
    EXPECT_LE(window->outer_x, window->client_x);
    EXPECT_LT(window->outer_y, window->client_y);

    // The title is kept twice: in the old WM_NAME property and in _NET_WM_NAME, which newer
    // desktops read.
    EXPECT_EQ("Tarvish Solitaire  |  0.8", property_text(id_of(window), XA_WM_NAME));
    EXPECT_EQ("Tarvish Solitaire  |  0.8",
              property_text(id_of(window), x11.atoms[ATOM_NET_WM_NAME]));
    // ASSERT, because the next line reads the first entry.
    ASSERT_EQ(1, window_list.count);
    EXPECT_EQ(window, window_list.windows[0]);

    Window *untitled = open(200, 100, WINDOW_BACK_BUFFER, Str{});
    ASSERT_NE(nullptr, untitled);
    // An empty title is replaced by a default one.
    EXPECT_EQ("Window", property_text(id_of(untitled), XA_WM_NAME));
    EXPECT_EQ(200, untitled->back_buffer.width);
    EXPECT_EQ(100, untitled->back_buffer.height);
    // 200 x 100 pixels of 4 bytes are 80000 bytes. 65536 is too small, so the capacity is the next
    // power of two, 131072.
    EXPECT_EQ(131072, untitled->back_buffer.capacity);
    EXPECT_EQ(2, window_list.count);
}

TEST_F(BackendTest, PopupIsOneHundredSquareAtTheOrigin) {
    start(true);
    // The size asked for differs from 100 x 100 on purpose: a popup does not take it over.
    Window *popup = open(640, 480, WINDOW_POPUP);
    ASSERT_NE(nullptr, popup);
    drain();
    EXPECT_EQ(100, popup->client_width);
    EXPECT_EQ(100, popup->client_height);
    EXPECT_EQ(0, popup->client_x);
    EXPECT_EQ(0, popup->client_y);
    EXPECT_EQ(0, popup->outer_x);
    // Outer and client width agree although openbox is running, so the popup has no frame.
    EXPECT_EQ(100, popup->outer_width);
}

TEST_F(BackendTest, ASideBeyondWhatTheServerMakesIsLimitedToTheScreen) {
    // Without a window manager nothing else can fit a 32767 pixel wide window to the screen and
    // blur the result.
    start(false);
    // The two sides are judged separately, and one that is too large becomes the screen's side
    // instead of the largest allowed: 32768 is one too many and gives 1024, not 32767, while the
    // 600 beside it stays.
    const struct {
        i32 width, height, want_width, want_height;
    } cases[] = {
        {32767, 100, 32767, 100}, // the largest side the server takes stays
        {32768, 600, SCREEN_WIDTH, 600},
        {65536, 600, SCREEN_WIDTH, 600}, // 0 in the request's 16 bits
        {840, 131072, 840, SCREEN_HEIGHT},
        {0x7fc00000, 0x7fc00000, SCREEN_WIDTH, SCREEN_HEIGHT}, // a float NaN's bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Window *window = open(c.width, c.height);
        ASSERT_NE(nullptr, window);
        X11Window root;
        int x, y;
        unsigned width, height, border, depth;
        // Asks the server as well as the record, since both have to hold the limited size.
        XGetGeometry(x11.display, id_of(window), &root, &x, &y, &width, &height, &border, &depth);
        EXPECT_EQ((unsigned)c.want_width, width);
        EXPECT_EQ((unsigned)c.want_height, height);
        EXPECT_EQ(c.want_width, window->client_width);
        EXPECT_EQ(c.want_height, window->client_height);
    }
}

TEST_F(BackendTest, DeleteWindowClosesExactlyOnce) {
    start(true);
    Window *window = open(320, 200, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    X11Window id = id_of(window);
    drain();
    events.clear();

    // What the window manager sends when the user closes the window.
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = id;
    // Atoms belong to the server, not to a connection, so the ids that driver gets are the ones
    // the backend knows.
    message.xclient.message_type = XInternAtom(driver, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = (long)XInternAtom(driver, "WM_DELETE_WINDOW", False);
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, which is the backend. Sending it twice before a pump puts the second request in the
    // queue while the first one closes the window.
    for (int i = 0; i < 2; i++) XSendEvent(driver, id, False, NoEventMask, &message);
    XSync(driver, False);

    ASSERT_TRUE(pump_until([] { return !events_of(EVENT_WINDOW_CLOSED).empty(); }));
    drain(); // the second request and the DestroyNotify find no open window
    EXPECT_EQ(1u, events_of(EVENT_WINDOW_CLOSED).size());
    // The record outlives the close: it is still read here, and TearDown gives it back.
    EXPECT_EQ(window, events_of(EVENT_WINDOW_CLOSED)[0].window);
    // Closing also drops the back buffer flag, and the checks below show that the size, the pixels
    // and the capacity go with it.
    EXPECT_EQ(0, window->flags & (WINDOW_OPEN | WINDOW_BACK_BUFFER));
    EXPECT_EQ(0, window->back_buffer.width);
    EXPECT_EQ(0, window->back_buffer.height);
    EXPECT_EQ(nullptr, window->back_buffer.pixels);
    EXPECT_EQ(0, window->back_buffer.capacity);
    EXPECT_EQ(0, window_list.count);
    XWindowAttributes attributes;
    // Asking about a destroyed window raises BadWindow, which Xlib's default handler answers by
    // ending the process. With this handler the call returns 0, which is what the next line looks
    // for.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    EXPECT_FALSE(XGetWindowAttributes(driver, id, &attributes)) << "the X window is destroyed";
    os_present(window); // a closed window presents nothing and does not fail
}

TEST_F(BackendTest, OnePumpHandlesAtMostOneEvent) {
    start(false);
    Window *window = open(100, 100);
    ASSERT_NE(nullptr, window);
    drain();
    EXPECT_EQ(0, os_pump_messages()) << "empty queue";
    events.clear();

    XEvent focus = {};
    focus.xfocus.type = FocusIn;
    focus.xfocus.window = id_of(window);
    // Describes a plain focus change, as opposed to the NotifyGrab mode that comes with a keyboard
    // grab.
    focus.xfocus.mode = NotifyNormal;
    focus.xfocus.detail = NotifyNonlinear;
    for (int i = 0; i < 3; i++) XSendEvent(driver, id_of(window), False, FocusChangeMask, &focus);
    // The order matters: the first sync makes the server take the three sends, the second then
    // brings them into the backend's own queue. After that the pumps below find them without
    // waiting.
    XSync(driver, False);
    XSync(x11.display, False);
    // After each pump the number of recorded events has grown by exactly one.
    for (size_t handled = 1; handled <= 3; handled++) {
        EXPECT_EQ(1, os_pump_messages());
        EXPECT_EQ(handled, events.size());
    }
    EXPECT_EQ(0, os_pump_messages());
    for (const Event &event : events) {
        EXPECT_EQ(EVENT_FOCUS, event.kind);
        EXPECT_EQ(1, event.focus.gained);
    }
}

TEST_F(BackendTest, PointerMotionFloodIsCoalesced) {
    Window *window = open_with_pointer_inside(400, 300, 1, 1);
    ASSERT_NE(nullptr, window);

    // None of these positions equals the final one: y is 45 at i = 35 and i = 185, where x is 45
    // and 195, not 123. Seeing (123, 45) below therefore proves that the last motion got through.
    for (int i = 0; i < 300; i++) {
        XTestFakeMotionEvent(driver, -1, window->client_x + 10 + i % 200,
                             window->client_y + 10 + i % 150, 0);
    }
    XTestFakeMotionEvent(driver, -1, window->client_x + 123, window->client_y + 45, 0);
    XSync(driver, False);
    int pumps = drain();
    // The bounds leave some room because the server may hand the 301 motions over in a few
    // batches.
    EXPECT_LE(pumps, 5);
    std::vector<Event> moves = events_of(EVENT_MOUSE_MOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_LE(moves.size(), 3u);
    // Dropping motions is fine as long as the newest survives, so the check is on the last event.
    EXPECT_EQ(window->client_x + 123, moves.back().mouse_move.x) << "screen pixels";
    EXPECT_EQ(window->client_y + 45, moves.back().mouse_move.y);
}

TEST_F(BackendTest, HeldKeyGivesPressRepeatsAndOneRelease) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    // No window manager runs to hand out focus, so the test gives it to the window itself. Key
    // events would otherwise not reach it.
    XSetInputFocus(x11.display, id_of(window), RevertToParent, CurrentTime);
    drain();
    events.clear();

    // The server repeats a held key by itself; hurry it up.
    XkbSetAutoRepeatRate(driver, XkbUseCoreKbd, 100, 50);
    // XTest wants the physical key, so the key symbol is first turned into the key code that
    // carries it.
    KeyCode r = XKeysymToKeycode(driver, XK_r);
    XTestFakeKeyEvent(driver, r, True, 0);
    XSync(driver, False);
    // The key stays down until a repeat has been seen. Released earlier, it might give a press and
    // a release with nothing in between.
    ASSERT_TRUE(pump_until([] { return !events_of(EVENT_KEY_REPEAT).empty(); }));
    XTestFakeKeyEvent(driver, r, False, 0);
    XSync(driver, False);
    // Repeats have a kind of their own, so the press and the release are the two EVENT_KEY events.
    ASSERT_TRUE(pump_until([] { return events_of(EVENT_KEY).size() == 2; }));
    drain();

    std::vector<Event> keys;
    for (const Event &event : events) {
        if (event.kind == EVENT_KEY || event.kind == EVENT_KEY_REPEAT) keys.push_back(event);
    }
    // At least a press, one repeat and a release. The number of repeats depends on timing, so it
    // is left open.
    ASSERT_GE(keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); i++) {
        EventKind kind = i == 0 || i + 1 == keys.size() ? EVENT_KEY : EVENT_KEY_REPEAT;
        EXPECT_EQ(kind, keys[i].kind) << "key event " << i;
        // 82 is the ASCII code of the capital R, although the text that comes with the key is a
        // small r.
        EXPECT_EQ(82, keys[i].key.key) << "key event " << i;
        EXPECT_EQ(i + 1 == keys.size() ? 0 : 1, keys[i].key.down) << "key event " << i;
    }
    // Each press (repeats included) is followed by its character: no fake
    // releases, and the text after the key event.
    std::vector<EventKind> order, expected;
    // Focus events are left out as they are not part of typing. Other unexpected kinds stay in and
    // make the comparison fail.
    for (const Event &event : events) {
        if (event.kind != EVENT_FOCUS) order.push_back(event.kind);
    }
    // With one repeat there are three key events, and the list becomes KEY, TEXT, KEY_REPEAT,
    // TEXT, then KEY for the release, which has no text after it.
    for (size_t i = 0; i + 1 < keys.size(); i++) {
        expected.push_back(i == 0 ? EVENT_KEY : EVENT_KEY_REPEAT);
        expected.push_back(EVENT_TEXT);
    }
    expected.push_back(EVENT_KEY);
    EXPECT_EQ(expected, order);
    EXPECT_EQ(u32('r'), events_of(EVENT_TEXT)[0].text.code);
}

TEST_F(BackendTest, EnterGivesNewlineTextAndAltOnlyItsOwnKey) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    XSetInputFocus(x11.display, id_of(window), RevertToParent, CurrentTime);
    drain();
    events.clear();

    KeyCode enter = XKeysymToKeycode(driver, XK_Return);
    KeyCode backspace = XKeysymToKeycode(driver, XK_BackSpace);
    KeyCode alt = XKeysymToKeycode(driver, XK_Alt_L);
    KeyCode a = XKeysymToKeycode(driver, XK_a);
    KeyCode left = XKeysymToKeycode(driver, XK_Left);
    // Pairs of key code and state, 1 for down and 0 for up. A and Left are pressed while Alt is
    // held.
    KeyCode presses[][2] = {{enter, 1}, {enter, 0}, {backspace, 1}, {backspace, 0},
                            {alt, 1},   {a, 1},     {a, 0},         {left, 1},
                            {left, 0},  {alt, 0}};
    for (auto &press : presses) XTestFakeKeyEvent(driver, press[0], press[1], 0);
    XSync(driver, False);
    // Eight is the number of key events in the expected list. The drain() that follows brings in
    // what might come too much.
    ASSERT_TRUE(pump_until([] { return events_of(EVENT_KEY).size() >= 8; }));
    drain();

    // value is the key code for a key event and the character for a text event. down counts for
    // key events alone.
    struct Expected {
        EventKind kind;
        u32 value;
        u8 down;
    } expected[] = {
        {EVENT_KEY, 13, 1}, {EVENT_TEXT, 10, 0}, {EVENT_KEY, 13, 0}, {EVENT_KEY, 8, 1},
        {EVENT_KEY, 8, 0},  {EVENT_KEY, 18, 1},  {EVENT_KEY, 37, 1}, {EVENT_KEY, 37, 0},
        {EVENT_KEY, 18, 0},
    };
    // The exact count carries half of the test: Alt with A must give neither a key nor a text
    // event, and Backspace no text. Alt with Left still gives its key, 37.
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), events.size());
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(expected[i].kind, events[i].kind) << "event " << i;
        if (events[i].kind == EVENT_TEXT) {
            EXPECT_EQ(expected[i].value, events[i].text.code) << "event " << i;
        } else {
            EXPECT_EQ(expected[i].value, events[i].key.key) << "event " << i;
            EXPECT_EQ(expected[i].down, events[i].key.down) << "event " << i;
        }
    }
}

TEST_F(BackendTest, LeftButtonClicksAndWheel) {
    Window *window = open_with_pointer_inside(300, 200, 30, 40);
    ASSERT_NE(nullptr, window);

    // Two clicks in the same place without a pause, so that the second counts as a double click.
    for (int i = 0; i < 2; i++) {
        XTestFakeButtonEvent(driver, 1, True, 0);
        XTestFakeButtonEvent(driver, 1, False, 0);
    }
    // X reports the wheel as buttons: 4 is a notch up and 5 a notch down, each with a press and a
    // release.
    XTestFakeButtonEvent(driver, 4, True, 0);
    XTestFakeButtonEvent(driver, 4, False, 0);
    XTestFakeButtonEvent(driver, 5, True, 0);
    XTestFakeButtonEvent(driver, 5, False, 0);
    XSync(driver, False);
    // The wheel events are sent last, so once both are in, the button events before them are in
    // too.
    ASSERT_TRUE(pump_until([] { return events_of(EVENT_MOUSE_WHEEL).size() == 2; }));

    std::vector<Event> buttons = events_of(EVENT_MOUSE_BUTTON);
    // Two presses and two releases of the left button. The wheel's buttons must not turn up here.
    ASSERT_EQ(4u, buttons.size());
    // Presses carry the click count, 1 and then 2, and releases carry 0.
    u8 clicks[] = {1, 0, 2, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(260, buttons[i].mouse_button.button) << "button event " << i;
        EXPECT_EQ(clicks[i], buttons[i].mouse_button.clicks) << "button event " << i;
        EXPECT_EQ(window->client_x + 30, buttons[i].mouse_button.x) << "screen pixels";
        EXPECT_EQ(window->client_y + 40, buttons[i].mouse_button.y) << "screen pixels";
    }
    std::vector<Event> wheels = events_of(EVENT_MOUSE_WHEEL);
    // Two events for four X button events: a notch counts once, with its sign giving the
    // direction.
    EXPECT_EQ(1, wheels[0].mouse_wheel.delta);
    EXPECT_EQ(-1, wheels[1].mouse_wheel.delta);
}

// Fills the back buffer with a pattern whose alpha bytes vary, presents it and
// reads the window back.
void expect_present_draws_exact_pixels(Window *window) {
    Bitmap *buffer = &window->back_buffer;
    for (i32 y = 0; y < buffer->height; y++) {
        for (i32 x = 0; x < buffer->width; x++) {
            // At x = 10, y = 3 the bytes are 73, 30, 15 and 9, so the pixel is 0x491e0f09. Larger
            // values spill into the next higher byte, which does no harm because the comparison
            // reads its expectation back from the buffer.
            buffer->pixels[y * buffer->width + x] =
                (u32)(x * 7 + y) << 24 | (u32)(x * 3) << 16 | (u32)(y * 5) << 8 | (u32)(x ^ y);
        }
    }
    os_present(window);
    // Sent on the same connection as the present, so the server handles it afterwards and the
    // image shows the finished drawing.
    XImage *image = XGetImage(x11.display, id_of(window), 0, 0, (unsigned)buffer->width,
                              (unsigned)buffer->height, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, image);
    int wrong = 0;
    for (i32 y = 0; y < buffer->height; y++) {
        for (i32 x = 0; x < buffer->width; x++) {
            // The top byte is masked out on both sides, as the screen's pixels have 24 bits of
            // colour.
            u32 expected = buffer->pixels[y * buffer->width + x] & 0xffffff;
            u32 actual = (u32)XGetPixel(image, x, y) & 0xffffff;
            // wrong++ runs for differing pixels alone, so the total is complete while the messages
            // stop after five.
            if (expected != actual && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": expected 0x" << std::hex
                              << expected << ", got 0x" << actual;
            }
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(0, wrong);
}

TEST_F(BackendTest, PresentPutsTheExactPixelsThroughSharedMemory) {
    start(false);
    Window *window = open(61, 47, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    drain();
    expect_present_draws_exact_pixels(window);
    // Looks the pixel address up among the shared segments. nullptr would mean that the buffer is
    // ordinary memory.
    EXPECT_NE(nullptr, x11_find_shared_pixels(window->back_buffer.pixels))
        << "a local server shares the back buffer's memory";
    EXPECT_TRUE(x11.shm_usable);
}

// Growing moves the pixels into a larger segment with the old bytes kept, the
// capacity rule unchanged; closing gives the segment back.
TEST_F(BackendTest, SharedBackBufferGrowsKeepsItsBytesAndIsGivenBackOnClose) {
    start(false);
    Window *window = open(61, 47, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    drain();
    expect_present_draws_exact_pixels(window);
    // A copy, since the growth moves the pixels and gives the old memory back. The old address is
    // kept just to look it up, not to read from it.
    std::vector<u32> before(window->back_buffer.pixels, window->back_buffer.pixels + 61 * 47);
    const void *first_pixels = window->back_buffer.pixels;
    // 61 x 47 pixels of 4 bytes are 11468 bytes, rounded up to 16384.
    EXPECT_EQ(16384, window->back_buffer.capacity);

    // No window manager stands in between, so the server carries out the resize as asked.
    XResizeWindow(x11.display, id_of(window), 200, 150);
    XFlush(x11.display);
    ASSERT_TRUE(pump_until([window] { return window->back_buffer.width == 200; }));
    EXPECT_EQ(150, window->back_buffer.height);
    // 200 x 150 pixels of 4 bytes are 120000 bytes, which is above 16384 and forces a larger
    // segment.
    EXPECT_EQ(131072, window->back_buffer.capacity);
    EXPECT_EQ(nullptr, x11_find_shared_pixels(first_pixels)) << "the smaller segment is given back";
    EXPECT_NE(nullptr, x11_find_shared_pixels(window->back_buffer.pixels));
    // The old 2867 pixels are kept as one run at the start, not laid out again in rows of the new
    // width. The bytes survive, the picture does not.
    EXPECT_EQ(0, memcmp(before.data(), window->back_buffer.pixels, before.size() * 4));
    expect_present_draws_exact_pixels(window);

    // Saved now because closing clears the pointer in the record.
    const void *pixels = window->back_buffer.pixels;
    // Destroyed by another client without a close request, so the backend learns of it from the
    // server's notification alone.
    XDestroyWindow(driver, id_of(window));
    XSync(driver, False);
    ASSERT_TRUE(pump_until([window] { return !(window->flags & WINDOW_OPEN); }));
    EXPECT_EQ(nullptr, x11_find_shared_pixels(pixels));
}

TEST_F(BackendTest, PresentOverTcpFallsBackToPlainImages) {
    start(false, true);
    // Makes sure that the test really goes over TCP. With a local name the shared memory path
    // would work and the fallback would not be reached.
    ASSERT_EQ(0, strncmp(virtual_display.name, "127.0.0.1:", 10));
    Window *window = open(61, 47, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    drain();
    expect_present_draws_exact_pixels(window);
    // Checked but not usable: the backend tried to attach and was refused, as opposed to not
    // having tried.
    EXPECT_TRUE(x11.shm_checked);
    EXPECT_FALSE(x11.shm_usable) << "the attach is refused over TCP";
    EXPECT_EQ(nullptr, x11_find_shared_pixels(window->back_buffer.pixels));
}

TEST_F(BackendTest, MonitorsComeFromTheScreen) {
    start(false);
    i32 count = 0;
    Monitor *list = nullptr;
    // Captured because the warning about the refresh rate is part of what is checked at the end.
    testing::internal::CaptureStdout();
    os_enumerate_monitors(&count, &list);
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(1, count);
    // The caller gets the backend's own array and not a copy, and os_get_monitors() returns that
    // same array.
    EXPECT_EQ(monitor_list.monitors, list);
    EXPECT_EQ(list, os_get_monitors());
    EXPECT_EQ(0, list[0].x);
    EXPECT_EQ(0, list[0].y);
    EXPECT_EQ(SCREEN_WIDTH, list[0].width);
    EXPECT_EQ(SCREEN_HEIGHT, list[0].height);
    // No window manager publishes a work area: it is the whole monitor.
    EXPECT_EQ(0, list[0].work_x);
    EXPECT_EQ(SCREEN_WIDTH, list[0].work_width);
    EXPECT_EQ(SCREEN_HEIGHT, list[0].work_height);
    // The virtual screen yields no rate, so the default is used and the warning below is printed.
    EXPECT_EQ(60, list[0].refresh_rate);
    EXPECT_EQ("* WARNING * Failed to get monitor refresh rate. Defaulting to 60.\n", output);
}

TEST_F(BackendTest, CenteringMovesTheOuterRectangleAndReportsTheMove) {
    start(false);
    // The odd height shows the rounding: 201 / 2 is cut to 100.
    Window *window = open(300, 201);
    ASSERT_NE(nullptr, window);
    drain();
    events.clear();
    os_center_window(window);
    // Reported at once, before any pump.
    std::vector<Event> moves = events_of(EVENT_WINDOW_MOVED);
    ASSERT_EQ(1u, moves.size());
    // 512 - 150 = 362 from the left and 384 - 100 = 284 from the top. Without a window manager
    // there is no frame, so the client area, read back from the server below, has the same corner.
    EXPECT_EQ(SCREEN_WIDTH / 2 - 150, window->outer_x);
    EXPECT_EQ(SCREEN_HEIGHT / 2 - 100, window->outer_y);
    EXPECT_EQ(window->client_x, moves[0].window_moved.x);
    EXPECT_EQ(window->client_y, moves[0].window_moved.y);

    drain();
    X11Window child;
    int x, y;
    XTranslateCoordinates(x11.display, id_of(window), x11.root, 0, 0, &x, &y, &child);
    EXPECT_EQ(SCREEN_WIDTH / 2 - 150, x);
    EXPECT_EQ(SCREEN_HEIGHT / 2 - 100, y);
    EXPECT_EQ(1u, events_of(EVENT_WINDOW_MOVED).size()) << "the server agrees: no second move";
}

TEST_F(BackendTest, CursorRequestsOnlyOnChange) {
    start(false);
    Window *window = open(100, 100);
    ASSERT_NE(nullptr, window);
    os_set_cursor(CURSOR_ARROW);
    // Xlib numbers its requests, so an unchanged next number proves that nothing was sent to the
    // server.
    unsigned long after_first = XNextRequest(x11.display);
    os_set_cursor(CURSOR_ARROW);
    os_set_cursor(256 + CURSOR_ARROW); // low 8 bits: the same kind
    os_set_cursor(32);                 // beyond the table: ignored
    EXPECT_EQ(after_first, XNextRequest(x11.display));
    os_set_cursor(13); // an empty slot: the blank cursor
    // The blank cursor differs from the arrow, so this time at least one request goes out.
    EXPECT_GT(XNextRequest(x11.display), after_first);
    EXPECT_EQ(13u, x11.shown_cursor);
}

TEST_F(BackendTest, MinimisingReportsAnEmptyClientAreaAndRestoringTheSize) {
    // A window manager is needed here, since XIconifyWindow merely sends it a request to minimise
    // the window.
    start(true);
    Window *window = open(320, 240, WINDOW_BACK_BUFFER);
    ASSERT_NE(nullptr, window);
    drain();
    events.clear();
    XIconifyWindow(x11.display, id_of(window), x11.screen);
    XFlush(x11.display);
    ASSERT_TRUE(pump_until([window] { return window->client_width == 0; }));
    std::vector<Event> resizes = events_of(EVENT_WINDOW_RESIZED);
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(0, resizes.back().window_resized.width);
    EXPECT_EQ(0, resizes.back().window_resized.height);
    // The back buffer follows the client area down to 0 and, after the restore, up to the old size
    // again.
    EXPECT_EQ(0, window->back_buffer.width);

    events.clear();
    // Mapping a minimised window again is how a client asks for it to be restored.
    XMapWindow(x11.display, id_of(window));
    XFlush(x11.display);
    ASSERT_TRUE(pump_until([window] { return window->client_width == 320; }));
    resizes = events_of(EVENT_WINDOW_RESIZED);
    ASSERT_FALSE(resizes.empty());
    EXPECT_EQ(320, resizes.back().window_resized.width);
    EXPECT_EQ(240, resizes.back().window_resized.height);
    EXPECT_EQ(240, window->back_buffer.height);
}

// Plays the source side of an XDND drop from the driver connection.
TEST_F(BackendTest, DroppedFilesArriveAsOnePathList) {
    start(false);
    Window *window = open(200, 150);
    ASSERT_NE(nullptr, window);
    drain();
    events.clear();

    // Never shown: it exists to own the selection and to be the address for the target's replies.
    X11Window source = XCreateSimpleWindow(driver, DefaultRootWindow(driver), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = XInternAtom(driver, "XdndSelection", False);
    Atom uri_list = XInternAtom(driver, "text/uri-list", False);
    XSetSelectionOwner(driver, selection, source, CurrentTime);
    // Fills the client message layout shared by the XDND steps: data.l[0] names the source, and l1
    // and l2 go into the two fields whose meaning depends on the type.
    auto send = [&](const char *type, long l1, long l2) {
        XEvent message = {};
        message.xclient.type = ClientMessage;
        message.xclient.window = id_of(window);
        message.xclient.message_type = XInternAtom(driver, type, False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = (long)source;
        message.xclient.data.l[1] = l1;
        message.xclient.data.l[2] = l2;
        message.xclient.data.l[3] = (long)(strcmp(type, "XdndEnter") == 0 ? 0 : CurrentTime);
        message.xclient.data.l[4] = (long)XInternAtom(driver, "XdndActionCopy", False);
        // In XdndEnter the fields from data.l[2] on name the offered types, so the URI list
        // replaces whatever was passed as l2.
        if (strcmp(type, "XdndEnter") == 0) message.xclient.data.l[2] = (long)uri_list;
        XSendEvent(driver, id_of(window), False, NoEventMask, &message);
        XFlush(driver);
    };
    // Answers the target's messages and its request for the data.
    std::vector<std::string> replies;
    // Both ends of the drop live in this one thread, so the source has to answer from within the
    // pump_until conditions. Without that the target's request for the data would stay unanswered.
    auto serve = [&] {
        while (XPending(driver)) {
            XEvent event;
            XNextEvent(driver, &event);
            if (event.type == ClientMessage) {
                char *name = XGetAtomName(driver, event.xclient.message_type);
                // Bit 0 of data.l[1] says yes or no: in XdndStatus whether a drop would be
                // accepted, in XdndFinished whether it succeeded.
                replies.push_back(std::string(name) + " " +
                                  std::to_string(event.xclient.data.l[1] & 1));
                XFree(name);
                // Addressed to the source, naming the target in data.l[0].
                EXPECT_EQ(source, event.xclient.window);
                EXPECT_EQ((long)id_of(window), event.xclient.data.l[0]);
            } else if (event.type == SelectionRequest) {
                // The format ends each line with CR LF and escapes special characters, so %20 has
                // to come out as a space.
                const char *text = "file:///tmp/a%20b.txt\r\nfile:///tmp/c.png\r\n";
                XSelectionRequestEvent *request = &event.xselectionrequest;
                // The data is stored on the requestor's window before SelectionNotify is sent,
                // because that event tells the requestor to read it.
                XChangeProperty(driver, request->requestor, request->property, request->target,
                                8, PropModeReplace, (const unsigned char *)text,
                                (int)strlen(text));
                XEvent notify = {};
                notify.xselection.type = SelectionNotify;
                notify.xselection.requestor = request->requestor;
                notify.xselection.selection = request->selection;
                notify.xselection.target = request->target;
                notify.xselection.property = request->property;
                notify.xselection.time = request->time;
                XSendEvent(driver, request->requestor, False, NoEventMask, &notify);
                XFlush(driver);
            }
        }
        return false;
    };

    // The top byte is the protocol version, 5. Bit 0 is clear, which says that the types fit into
    // the message itself.
    send("XdndEnter", 5L << 24, 0);
    i32 drop_x = window->client_x + 17, drop_y = window->client_y + 23;
    // Screen coordinates packed into one value, x in the upper 16 bits and y in the lower. For a
    // client area at (0, 0) this is 17 << 16 | 23 = 1114135.
    send("XdndPosition", 0, (long)drop_x << 16 | drop_y);
    ASSERT_TRUE(pump_until([&] { serve(); return !replies.empty(); }));
    EXPECT_EQ("XdndStatus 1", replies[0]) << "a URI list is accepted";
    // Sent after the status has come back, as a source has to know that the target accepts.
    send("XdndDrop", 0, CurrentTime);
    ASSERT_TRUE(pump_until([&] { serve(); return replies.size() >= 2; }));
    EXPECT_EQ("XdndFinished 1", replies[1]);

    std::vector<Event> drops = events_of(EVENT_FILES_DROPPED);
    ASSERT_EQ(1u, drops.size());
    EXPECT_EQ(17, drops[0].files_dropped.x) << "client pixels";
    EXPECT_EQ(23, drops[0].files_dropped.y);
    ASSERT_EQ(2, drops[0].files_dropped.path_count);
    // 12 characters and a zero, 10 characters and a zero, then one more zero to end the list: 25
    // bytes. The length is given explicitly because a plain C string would stop at the first zero.
    EXPECT_EQ(std::string("/tmp/a b.txt\0/tmp/c.png\0\0", 25),
              std::string(drops[0].files_dropped.paths, 25));
}

// Switches the virtual display's keyboard, as a user's desktop settings do.
void set_keyboard(const VirtualDisplay &display, const std::string &arguments) {
    // Runs the setxkbmap program through the shell, so it has to be installed where the tests run.
    std::string command = "setxkbmap -display " + std::string(display.name) + " " + arguments;
    ASSERT_EQ(0, system(command.c_str())) << command;
}

struct KeyStroke {
    KeyCode code;
    bool down;
};

// The key and text events, in order, as "key 82 down", "key 82 up" and "text 43a".
std::vector<std::string> typing_events() {
    std::vector<std::string> seen;
    char text[32];
    for (const Event &event : events) {
        if (event.kind == EVENT_KEY || event.kind == EVENT_KEY_REPEAT) {
            // A repeat is written like a press, so a key held too long shows up as a second "down"
            // line.
            snprintf(text, sizeof(text), "key %u %s", event.key.key, event.key.down ? "down" : "up");
        } else if (event.kind == EVENT_TEXT) {
            snprintf(text, sizeof(text), "text %x", event.text.code);
        } else {
            continue;
        }
        seen.push_back(text);
    }
    return seen;
}

// Types the strokes into the focused window and gives what came of them.
std::vector<std::string> type_keys(Display *driver, Window *window, const std::vector<KeyStroke> &strokes) {
    // Done for each call, so that a sequence works whatever had the focus before. The focus event
    // it may cause is cleared along with the rest.
    XSetInputFocus(x11.display, x11_window_id(window), RevertToParent, CurrentTime);
    drain();
    events.clear();
    for (const KeyStroke &stroke : strokes) XTestFakeKeyEvent(driver, stroke.code, stroke.down, 0);
    XSync(driver, False);
    // The last stroke is a release: everything before it has been handled once it has.
    pump_until([] {
        for (const Event &event : events) {
            if (event.kind == EVENT_KEY && !event.key.down && &event == &events.back()) return true;
        }
        return false;
    });
    drain();
    return typing_events();
}

TEST_F(BackendTest, EveryModifierPressArrivesWithItsRelease) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    KeyCode alt = XKeysymToKeycode(driver, XK_Alt_L), ctrl = XKeysymToKeycode(driver, XK_Control_L);
    const struct {
        const char *name;
        std::vector<KeyStroke> strokes;
        std::vector<std::string> expected;
    } cases[] = {
        {"Ctrl while Alt is held", {{alt, true}, {ctrl, true}, {ctrl, false}, {alt, false}},
         {"key 18 down", "key 17 down", "key 17 up", "key 18 up"}},
        {"Alt while Ctrl is held", {{ctrl, true}, {alt, true}, {alt, false}, {ctrl, false}},
         {"key 17 down", "key 18 down", "key 18 up", "key 17 up"}},
        {"Alt let go before Ctrl", {{alt, true}, {ctrl, true}, {alt, false}, {ctrl, false}},
         {"key 18 down", "key 17 down", "key 18 up", "key 17 up"}},
    };
    // The cases share one window and follow each other, and each ends with both keys up, so the
    // next starts from the same state.
    for (const auto &c : cases) EXPECT_EQ(c.expected, type_keys(driver, window, c.strokes)) << c.name;
}

// Text through the input method needs a locale that has one; the test's own
// is "C", so it borrows the one every Debian system has.
struct LayoutTest : BackendTest {
    // Runs before the test body and so before the backend connects. XMODIFIERS is removed so that
    // an input method chosen on the developer's desktop does not take part.
    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("XMODIFIERS");
    }
    void TearDown() override {
        // One of the tests points XMODIFIERS at a method that does not exist, and the environment
        // is shared by the tests that follow in this process.
        unsetenv("XMODIFIERS");
        BackendTest::TearDown();
    }
};

// R's place gives R on every layout, and the layout's own letter as text.
TEST_F(LayoutTest, LettersKeepTheirPlaceOnEveryLayoutAndGiveTheirText) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, x11.input_method);
    // Looked up before the layout changes: the code stands for the place on the keyboard and stays
    // valid, while on the Russian layout no key may carry the symbol r.
    KeyCode r = XKeysymToKeycode(driver, XK_r);
    // The texts are code points in hex: 72 is r, 43a the Cyrillic ka and 3c1 the Greek rho. Coming
    // back to "us" at the end shows that a switch can be undone.
    const struct {
        const char *layout;
        const char *text;
    } layouts[] = {{"us", "text 72"}, {"ru", "text 43a"}, {"gr", "text 3c1"}, {"us", "text 72"}};
    for (const auto &layout : layouts) {
        set_keyboard(virtual_display, std::string("-layout ") + layout.layout);
        EXPECT_EQ((std::vector<std::string>{"key 82 down", layout.text, "key 82 up"}),
                  type_keys(driver, window, {{r, true}, {r, false}}))
            << layout.layout;
    }
}

TEST_F(LayoutTest, WithoutAnInputMethodKeysStillKeepTheirPlace) {
    // Has to be in the environment before the backend sets up its input method.
    setenv("XMODIFIERS", "@im=tarvish_no_such_method", 1);
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(nullptr, x11.input_method);
    KeyCode r = XKeysymToKeycode(driver, XK_r), apostrophe = XKeysymToKeycode(driver, XK_apostrophe);
    // Without a method the text comes from the key symbol, which is enough for r.
    EXPECT_EQ((std::vector<std::string>{"key 82 down", "text 72", "key 82 up"}),
              type_keys(driver, window, {{r, true}, {r, false}}));
    set_keyboard(virtual_display, "-layout ru");
    // The key symbol alone has no Latin-1 text; the key still deals.
    EXPECT_EQ((std::vector<std::string>{"key 82 down", "key 82 up"}), type_keys(driver, window, {{r, true}, {r, false}}));
    // A Latin-1 letter that no code names: the place's code and the letter,
    // whatever the locale's encoding.
    set_keyboard(virtual_display, "-layout de");
    // The key right of the semicolon gives a with umlaut in German, U+00E4. The text event holds
    // the code point, not the two bytes c3 a4 of its UTF-8 form.
    EXPECT_EQ((std::vector<std::string>{"key 222 down", "text e4", "key 222 up"}),
              type_keys(driver, window, {{apostrophe, true}, {apostrophe, false}}));
}

// Compose, apostrophe, e: one character, while both keys still reach the table.
TEST_F(LayoutTest, ComposeSequenceGivesItsCharacter) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    // The place of the right Alt key. The option below turns it into the Compose key, after which
    // Alt_R could no longer be looked up.
    KeyCode compose = XKeysymToKeycode(driver, XK_Alt_R), apostrophe = XKeysymToKeycode(driver, XK_apostrophe),
            e = XKeysymToKeycode(driver, XK_e);
    set_keyboard(virtual_display, "-layout us -option compose:ralt");
    // The Compose key gives no event, and the apostrophe gives its key but no text. The composed
    // letter, e9 for e with acute, arrives between the press and the release of the last key.
    EXPECT_EQ((std::vector<std::string>{"key 222 down", "key 222 up", "key 69 down", "text e9", "key 69 up"}),
              type_keys(driver, window,
                        {{compose, true}, {compose, false}, {apostrophe, true}, {apostrophe, false}, {e, true},
                         {e, false}}));
}

// The input method hands its characters over as a key of code 0; one that
// another client sends gives nothing, before any sequence was composed and
// after one (when the compose method still holds its character).
TEST_F(LayoutTest, KeyOfCodeZeroFromAnotherClientGivesNoText) {
    start(false);
    Window *window = open(200, 200);
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, x11.input_method);
    KeyCode compose = XKeysymToKeycode(driver, XK_Alt_R), apostrophe = XKeysymToKeycode(driver, XK_apostrophe),
            e = XKeysymToKeycode(driver, XK_e);
    set_keyboard(virtual_display, "-layout us -option compose:ralt");
    // Sends a key press whose key code is left at 0 from the zeroed event, and returns what typing
    // it caused.
    auto send_code_zero = [&] {
        drain();
        events.clear();
        XEvent press = {};
        press.xkey.type = KeyPress;
        press.xkey.window = id_of(window);
        press.xkey.root = DefaultRootWindow(driver);
        press.xkey.same_screen = True;
        XSendEvent(driver, id_of(window), False, KeyPressMask, &press);
        XSync(driver, False);
        drain();
        return typing_events();
    };
    EXPECT_EQ(std::vector<std::string>{}, send_code_zero()) << "before any sequence";
    // ASSERT, because the last check needs a sequence that really was composed.
    ASSERT_EQ((std::vector<std::string>{"key 222 down", "key 222 up", "key 69 down", "text e9", "key 69 up"}),
              type_keys(driver, window,
                        {{compose, true}, {compose, false}, {apostrophe, true}, {apostrophe, false}, {e, true},
                         {e, false}}));
    EXPECT_EQ(std::vector<std::string>{}, send_code_zero()) << "after a sequence";
}

// For format 32 properties of whatever length, read in pieces. Offsets count items of 32 bits, so
// a full piece moves the offset by 4096.
std::vector<long> property_longs(X11Window id, Atom property) {
    std::vector<long> items;
    long chunk[4096];
    for (long offset = 0;; offset += 4096) {
        Atom type;
        int format;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(x11.display, id, property, offset, 4096, False, AnyPropertyType, &type, &format,
                               &count, &remaining, &data) != Success || !data) {
            break;
        }
        // Format-32 items arrive as longs, sign-extended: keep their 32 bits.
        memcpy(chunk, data, count * sizeof(long));
        for (unsigned long i = 0; i < count; i++) items.push_back(chunk[i] & 0xffffffffL);
        XFree(data);
        // remaining is what lies beyond this piece. An icon with the six sizes below has 24640
        // pixels and 12 size fields, 24652 items, and takes seven rounds.
        if (remaining == 0) break;
    }
    return items;
}

TEST_F(BackendTest, WindowTellsTheDesktopItsClassProcessMachineAndIcon) {
    start(true);
    Window *window = open(320, 200);
    ASSERT_NE(nullptr, window);
    X11Window id = id_of(window);

    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(x11.display, id, &hint));
    // The name comes from the test program's own file, so renaming the program changes what is
    // expected here. The class is the same name with a capital first letter.
    EXPECT_STREQ("x11_backend_tests", hint.res_name) << "the program file's name";
    EXPECT_STREQ("X11_backend_tests", hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);

    std::vector<long> pid = property_longs(id, x11.atoms[ATOM_NET_WM_PID]);
    // The backend runs inside the test process, so the id is the test's own.
    EXPECT_EQ(std::vector<long>{(long)getpid()}, pid);
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    EXPECT_EQ(host, property_text(id, XA_WM_CLIENT_MACHINE));

    // The icon file beside the program, at every size it holds.
    std::vector<long> icon = property_longs(id, x11.atoms[ATOM_NET_WM_ICON]);
    std::vector<long> sizes;
    // The property is a row of images, each with its width, its height and then its pixels. A 16 x
    // 16 image takes 2 + 256 = 258 items, so the next one starts at 258. The condition keeps both
    // size fields inside the vector.
    for (size_t at = 0; at + 2 <= icon.size(); at += 2 + (size_t)(icon[at] * icon[at + 1])) {
        EXPECT_EQ(icon[at], icon[at + 1]) << "a square image";
        sizes.push_back(icon[at]);
        long size = icon[at];
        const long *pixels = &icon[at + 2];
        // The top byte of a pixel is its opacity: the first pixel is the corner, and for size 16
        // the middle one is 8 * 16 + 8 = 136.
        EXPECT_EQ(0, pixels[0] >> 24) << size << ": the corner is clear";
        EXPECT_EQ(255, pixels[size / 2 * size + size / 2] >> 24 & 255) << size << ": the card is opaque";
    }
    EXPECT_EQ((std::vector<long>{16, 24, 32, 48, 64, 128}), sizes);
    Str path = program_file_path(STR_LIT("icon/tarvish.ico"));
    Str file = os_read_entire_file(path);
    ASSERT_NE(nullptr, file.data) << "the picture tool draws the icon beside the program";
    std::vector<long> expected((size_t)file.len);
    // One item per byte of the file is given as room, and the vector is then cut to the count that
    // the conversion returns.
    expected.resize((size_t)x11_icon_from_ico((const u8 *)file.data, file.len, expected.data(), (i32)file.len));
    EXPECT_EQ(expected, icon);
    os_free_file_contents(&file);
    os_free_str(&path);

    // A window manager that pings and gets no answer can end the process it names.
    XEvent ping = {};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = id;
    ping.xclient.message_type = XInternAtom(driver, "WM_PROTOCOLS", False);
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = (long)XInternAtom(driver, "_NET_WM_PING", False);
    // The ping names the window it is meant for, since the answer goes to the root and could not
    // be told apart otherwise.
    ping.xclient.data.l[2] = (long)id;
    // The answer is sent to the root window, so driver has to listen there before the ping goes
    // out.
    XSelectInput(driver, DefaultRootWindow(driver), SubstructureNotifyMask);
    XSendEvent(driver, id, False, NoEventMask, &ping);
    XSync(driver, False);
    bool answered = false;
    ASSERT_TRUE(pump_until([&] {
        while (XPending(driver)) {
            XEvent event;
            XNextEvent(driver, &event);
            // The ping itself was addressed to the test window, so a ping message that names the
            // root is the answer. Once seen, the result stays true while the rest of the queue is
            // read.
            answered = answered || (event.type == ClientMessage && event.xclient.window == DefaultRootWindow(driver) &&
                                    (Atom)event.xclient.data.l[0] == XInternAtom(driver, "_NET_WM_PING", False));
        }
        return answered;
    }));
}

// The root's children as the server lists them.
int root_children(Display *display) {
    X11Window root, parent, *children = nullptr;
    unsigned count = 0;
    // Without a window manager the windows are not put into frames, so a client's top level
    // windows are counted directly.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    if (children) XFree(children);
    return (int)count;
}

TEST_F(BackendTest, FailedOpenLeavesNoWindowAndEarlierErrorsDoNotFailAnOpen) {
    start(false);
    Window *first = open(100, 100);
    ASSERT_NE(nullptr, first);
    drain();
    // A baseline, since the root may have children besides the test's window.
    int before = root_children(driver);

    // A title longer than any request the server takes: its property is refused.
    std::string huge(20u << 20, 'x');
    testing::internal::CaptureStdout();
    // Called directly because the fixture's open() would record a failure for the nullptr that is
    // wanted here.
    Window *refused = os_open_window(200, 100, Str{(i64)huge.size(), (char *)huge.data()}, 0);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nullptr, refused);
    // rfind with position 0 finds the text at the very start or not at all, so 0 means that the
    // output begins with it.
    EXPECT_EQ(0u, output.rfind("* ERROR * Window open fail ", 0)) << output;
    EXPECT_EQ(before, root_children(driver)) << "the X window made for it is gone";
    EXPECT_EQ(1, window_list.count);

    // An error of an unrelated request that is still on its way.
    XDestroyWindow(x11.display, (X11Window)0x7fffff);
    // Sends the request without waiting for the reply. The error then arrives while the next open
    // is under way, which must not take it for its own.
    XFlush(x11.display);
    testing::internal::CaptureStdout();
    Window *second = os_open_window(200, 100, STR_LIT("Second"), 0);
    output = testing::internal::GetCapturedStdout();
    EXPECT_NE(nullptr, second) << output;
    EXPECT_EQ(std::string::npos, output.find("Window open fail")) << output;
    // One more than the baseline: the second window exists, and the refused one has left nothing
    // behind.
    EXPECT_EQ(before + 1, root_children(driver));
}

} // namespace
