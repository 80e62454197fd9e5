// The X11 message pump: one queued X event per call (a close request queued
// behind others first), translated into the window layer's events (keys,
// text, mouse, focus, geometry, close, drops).
#include "os/x11/x11_private.h"

#include <X11/keysym.h>
#include <string.h>

// The double-click rule of the X desktop conventions.
static const DoubleClickRule X11_DOUBLE_CLICK = {500, 4, 4};

enum : unsigned {
    X11_BUTTON_WHEEL_UP = 4,
    X11_BUTTON_WHEEL_DOWN = 5,
};

static void x11_pointer_position(i32 *x, i32 *y) {
    X11Window root, child;
    int root_x = 0, root_y = 0, window_x, window_y;
    unsigned mask;
    XQueryPointer(x11.display, x11.root, &root, &child, &root_x, &root_y, &window_x, &window_y,
                  &mask);
    *x = root_x;
    *y = root_y;
}

static u16 x11_mouse_button(unsigned button) {
    switch (button) {
    case Button1: return MOUSE_BUTTON_LEFT;
    case Button2: return MOUSE_BUTTON_MIDDLE;
    case Button3: return MOUSE_BUTTON_RIGHT;
    default: return 0;
    }
}

static void x11_handle_button(Window *window, XButtonEvent *button, bool pressed) {
    if (button->button == X11_BUTTON_WHEEL_UP || button->button == X11_BUTTON_WHEEL_DOWN) {
        if (!pressed) return;
        Event *event = event_begin(window, EVENT_MOUSE_WHEEL);
        x11_pointer_position(&event->mouse_wheel.x, &event->mouse_wheel.y);
        event->mouse_wheel.delta = button->button == X11_BUTTON_WHEEL_UP ? 1 : -1;
        event_deliver();
        return;
    }
    u16 number = x11_mouse_button(button->button);
    if (!number) return;
    // The implicit pointer grab of a press stands in for capturing the mouse.
    u8 clicks = pressed ? double_click_register(number, button->x, button->y, (u32)button->time,
                                                X11_DOUBLE_CLICK)
                        : 0;
    Event *event = event_begin(window, EVENT_MOUSE_BUTTON);
    event->mouse_button.button = number;
    x11_pointer_position(&event->mouse_button.x, &event->mouse_button.y);
    event->mouse_button.clicks = clicks;
    event_deliver();
}

// The virtual-key code of a key event: the key's unshifted symbol, except on
// the keypad, whose codes follow Num Lock as on the other platform. A key
// whose symbol the layer does not name (a Cyrillic or Greek letter, say)
// takes the code of its place on the keyboard, so R deals on every layout.
static u16 x11_key_code(XKeyEvent *key, KeySym applied) {
    KeySym base = XLookupKeysym(key, 0);
    if (base == NoSymbol || IsKeypadKey(base)) base = applied;
    u16 code = x11_key_from_keysym((u32)base);
    if (code || key->keycode > 255) return code;
    if (!x11.position_keys_loaded) x11_load_key_positions();
    return x11.position_keys[key->keycode];
}

// The modifier state once a key event has taken effect: X gives the state
// from before it, which would take Ctrl pressed while Alt is held for a
// system key and drop its press while its release gets through.
static unsigned x11_state_after(unsigned state, u16 code, bool pressed) {
    unsigned mask = code == KEY_CONTROL ? ControlMask : code == KEY_ALT ? Mod1Mask : 0;
    return pressed ? state | mask : state & ~mask;
}

// While Alt is held (without Ctrl) keys are system keys, which only Alt, the
// arrows and, on release, Ctrl turn into events.
static bool x11_is_system_key(unsigned state, u16 code) {
    return (code == KEY_ALT || (state & Mod1Mask)) && !(state & ControlMask);
}

static bool x11_is_arrow(u16 code) {
    return code >= KEY_LEFT && code <= KEY_DOWN;
}

static void x11_queue_text_unit(Window *window, u32 unit) {
    // Backspace and Delete are keys, not text, on the other platform.
    if (unit == 8 || unit == 127) return;
    if (unit == 13) unit = 10;
    if (x11.pending_text_count == (i32)(sizeof(x11.pending_text) / sizeof(x11.pending_text[0]))) {
        return;
    }
    x11.pending_text_window = window;
    x11.pending_text[x11.pending_text_count++] = (u16)unit;
}

// The key's character from its symbol, for want of an input method, as the
// UTF-16 units the other platform's character messages carry; they are
// delivered by the following pumps. The bytes of the key's text are in the
// locale's encoding, so only their ASCII (control characters included) is
// taken as it is; a Latin-1 symbol stands for the character of its number.
static void x11_queue_text(Window *window, KeySym applied, const char *bytes, int length) {
    if ((applied & 0xff000000) == 0x01000000) {
        u32 code_point = (u32)(applied & 0x00ffffff);
        if (code_point >= 0x10000) {
            code_point -= 0x10000;
            x11_queue_text_unit(window, 0xD800 + (code_point >> 10));
            x11_queue_text_unit(window, 0xDC00 + (code_point & 0x3FF));
        } else {
            x11_queue_text_unit(window, code_point);
        }
        return;
    }
    if (applied >= 0xa0 && applied <= 0xff) {
        x11_queue_text_unit(window, (u32)applied);
        return;
    }
    for (int i = 0; i < length; i++) {
        if ((u8)bytes[i] < 0x80) x11_queue_text_unit(window, (u8)bytes[i]);
    }
}

static void x11_deliver_key(Window *window, EventKind kind, u16 code, u8 down) {
    Event *event = event_begin(window, kind);
    event->key.key = code;
    event->key.down = down;
    event_deliver();
}

// A press that the input method took (`filtered`) still counts as a key; its
// text, if any, comes later from the input method.
static void x11_handle_key_press(Window *window, XKeyEvent *key, bool filtered) {
    char bytes[16];
    KeySym applied = NoSymbol;
    int length = XLookupString(key, bytes, sizeof(bytes), &applied, nullptr);
    u16 code = x11_key_code(key, applied);
    u32 index = key->keycode & 0xff;
    // An input method hands back a key it does not use with the time it came
    // with, and sends its own characters with key code 0: neither is a press.
    bool press = key->keycode != 0 && !(x11.keys_down[index] && x11.key_press_time[index] == key->time);
    bool repeat = x11.keys_down[index];
    if (press) {
        x11.keys_down[index] = true;
        x11.key_press_time[index] = key->time;
    }
    EventKind kind = repeat ? EVENT_KEY_REPEAT : EVENT_KEY;
    if (x11_is_system_key(x11_state_after(key->state, code, true), code)) {
        if (press && (code == KEY_ALT || x11_is_arrow(code))) x11_deliver_key(window, kind, code, 1);
        return;
    }
    if (press && code) x11_deliver_key(window, kind, code, 1);
    if (filtered) return;
    XIC context = x11_input_context(x11_window_id(window));
    if (!context) {
        x11_queue_text(window, applied, bytes, length);
        return;
    }
    u16 units[sizeof(x11.pending_text) / sizeof(x11.pending_text[0])];
    i32 count = x11_lookup_text(context, key, units, (i32)(sizeof(units) / sizeof(units[0])));
    for (i32 i = 0; i < count; i++) x11_queue_text_unit(window, units[i]);
}

static void x11_handle_key_release(Window *window, XKeyEvent *key) {
    if (key->keycode == 0) return;
    x11.keys_down[key->keycode & 0xff] = false;
    KeySym applied = NoSymbol;
    XLookupString(key, nullptr, 0, &applied, nullptr);
    u16 code = x11_key_code(key, applied);
    if (x11_is_system_key(x11_state_after(key->state, code, false), code) && code != KEY_CONTROL &&
        code != KEY_ALT && !x11_is_arrow(code)) {
        return;
    }
    if (code) x11_deliver_key(window, EVENT_KEY, code, 0);
}

static void x11_handle_focus(Window *window, XFocusChangeEvent *focus, bool gained) {
    // Focus moves caused by keyboard grabs (window switching) are not changes.
    if (focus->mode == NotifyGrab || focus->mode == NotifyUngrab ||
        focus->detail == NotifyPointer) {
        return;
    }
    window_focus_changed(window, gained);
    // Releases now go elsewhere; the next press is a fresh one.
    if (!gained) memset(x11.keys_down, 0, sizeof(x11.keys_down));
    x11_focus_input_context(x11_window_id(window), gained);
    Event *event = event_begin(window, EVENT_FOCUS);
    event->focus.gained = gained ? 1 : 0;
    event_deliver();
}

static void x11_handle_client_message(Window *window, XClientMessageEvent *message) {
    if (message->message_type != x11.atoms[ATOM_WM_PROTOCOLS]) {
        x11_handle_drop_message(window, message);
        return;
    }
    Atom protocol = (Atom)message->data.l[0];
    if (protocol == x11.atoms[ATOM_WM_DELETE_WINDOW]) {
        x11_close_window(window, false);
    } else if (protocol == x11.atoms[ATOM_NET_WM_PING]) {
        XEvent reply;
        reply.xclient = *message;
        reply.xclient.window = x11.root;
        XSendEvent(x11.display, x11.root, False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &reply);
    }
}

static bool x11_is_geometry_property(Atom property) {
    return property == x11.atoms[ATOM_WM_STATE] || property == x11.atoms[ATOM_NET_WM_STATE] ||
           property == x11.atoms[ATOM_NET_FRAME_EXTENTS];
}

void x11_handle_event(XEvent *event, bool filtered) {
    if (event->type == MappingNotify) {
        // Another layout or keyboard: the key symbols and places are read anew.
        XRefreshKeyboardMapping(&event->xmapping);
        x11.position_keys_loaded = false;
        return;
    }
    if (x11_handle_clipboard_event(event)) return;
    Window *window = window_list_find((void *)(uintptr_t)event->xany.window);
    if (!window) return;
    switch (event->type) {
    case KeyPress: x11_handle_key_press(window, &event->xkey, filtered); break;
    case KeyRelease: x11_handle_key_release(window, &event->xkey); break;
    case ButtonPress: x11_handle_button(window, &event->xbutton, true); break;
    case ButtonRelease: x11_handle_button(window, &event->xbutton, false); break;
    case MotionNotify: {
        Event *move = event_begin(window, EVENT_MOUSE_MOVE);
        x11_pointer_position(&move->mouse_move.x, &move->mouse_move.y);
        event_deliver();
        break;
    }
    case FocusIn: x11_handle_focus(window, &event->xfocus, true); break;
    case FocusOut: x11_handle_focus(window, &event->xfocus, false); break;
    // The game draws only after input; the window's picture is kept by showing
    // the last back buffer again.
    case Expose:
        if (event->xexpose.count == 0) os_present(window);
        break;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify: x11_update_geometry(window); break;
    case PropertyNotify:
        if (x11_is_geometry_property(event->xproperty.atom)) x11_update_geometry(window);
        break;
    case ClientMessage: x11_handle_client_message(window, &event->xclient); break;
    case SelectionNotify: x11_handle_drop_selection(window, &event->xselection); break;
    case DestroyNotify: x11_close_window(window, true); break;
    default: break;
    }
}

// What a queued event is to the pump (see queued_message_dropped).
static QueuedKind x11_queued_kind(const XEvent *event) {
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease: return QUEUED_INPUT;
    case MotionNotify: return QUEUED_MOTION;
    case Expose: return QUEUED_EXPOSURE;
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify: return QUEUED_GEOMETRY;
    case PropertyNotify:
        return x11_is_geometry_property(event->xproperty.atom) ? QUEUED_GEOMETRY : QUEUED_OTHER;
    case DestroyNotify: return QUEUED_CLOSE;
    case ClientMessage:
        return event->xclient.message_type == x11.atoms[ATOM_WM_PROTOCOLS] &&
                       (Atom)event->xclient.data.l[0] == x11.atoms[ATOM_WM_DELETE_WINDOW]
                   ? QUEUED_CLOSE
                   : QUEUED_OTHER;
    default: return QUEUED_OTHER;
    }
}

// NOTE: the predicates below run with the display locked, so they only read
// the event and our own records, never call Xlib.

// Notes the first queued close request of one of our windows, and matches
// nothing: XCheckIfEvent then looks through the whole queue and takes nothing.
static Bool x11_find_close(Display *, XEvent *event, XPointer found) {
    X11Window *closing = (X11Window *)found;
    if (!*closing && x11_queued_kind(event) == QUEUED_CLOSE &&
        window_list_find((void *)(uintptr_t)event->xany.window)) {
        *closing = event->xany.window;
    }
    return False;
}

static Bool x11_is_event_of(Display *, XEvent *event, XPointer window) {
    return event->xany.window == *(X11Window *)window;
}

// The window of the first close request in the queue, or 0.
static X11Window x11_queued_close() {
    X11Window closing = 0;
    XEvent unused;
    XCheckIfEvent(x11.display, &unused, x11_find_close, (XPointer)&closing);
    return closing;
}

// Hands an event to the input method first, which takes what it needs to
// build characters; of those events only the keys go on. NOTE: the compose
// method clears the key code of the key that completes a sequence before it
// sends the character back as a key event of its own, so the code is put back.
static void x11_dispatch(XEvent *event) {
    bool key = event->type == KeyPress || event->type == KeyRelease;
    unsigned keycode = key ? event->xkey.keycode : 0;
    bool filtered = XFilterEvent(event, None);
    if (filtered && key) event->xkey.keycode = keycode;
    if (!filtered || key) x11_handle_event(event, filtered);
    x11.input_method_took_last = filtered;
}

// Takes the window's next queued event that a waiting close does not drop
// whatever follows it; false when the window has none left.
static bool x11_take_before_close(X11Window id, XEvent *event) {
    while (XCheckIfEvent(x11.display, event, x11_is_event_of, (XPointer)&id)) {
        if (!queued_message_dropped(x11_queued_kind(event), QUEUED_NONE, true)) return true;
    }
    return false;
}

// A close request waits in the queue: the window's events up to it are taken
// now, in order, instead of one a frame; its input is dropped, its moves and
// resizes (the last of each run) and protocol traffic handled, then the close.
// Other windows' events keep their places.
static void x11_close_through_queue(X11Window id) {
    XEvent current, next;
    if (!x11_take_before_close(id, &current)) return;
    for (;;) {
        QueuedKind kind = x11_queued_kind(&current);
        bool more = kind != QUEUED_CLOSE && x11_take_before_close(id, &next);
        if (!queued_message_dropped(kind, more ? x11_queued_kind(&next) : QUEUED_NONE, true)) {
            x11_dispatch(&current);
        }
        if (!more) return;
        current = next;
    }
}

// Takes the next event; one that only says something changed (a motion, a
// geometry change, an exposure) absorbs the like ones of its window right
// behind it, so one pump per frame never falls behind the pointer or a border
// drag. Only consecutive ones are folded: a motion queued after a button
// event still comes after it.
static void x11_next_event(XEvent *event) {
    XNextEvent(x11.display, event);
    while (XEventsQueued(x11.display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(x11.display, &next);
        QueuedKind next_kind = next.xany.window == event->xany.window ? x11_queued_kind(&next) : QUEUED_NONE;
        if (!queued_message_dropped(x11_queued_kind(event), next_kind, false)) return;
        XNextEvent(x11.display, event);
    }
}

static void x11_deliver_pending_text() {
    Event *event = event_begin(x11.pending_text_window, EVENT_TEXT);
    event->text.code = x11.pending_text[0];
    x11.pending_text_count--;
    memmove(x11.pending_text, x11.pending_text + 1,
            (size_t)x11.pending_text_count * sizeof(x11.pending_text[0]));
    event_deliver();
}

int os_pump_messages() {
    if (!x11.display) return 0;
    // A close must not wait its turn behind a burst of input, one event a
    // frame: it is looked for through the whole queue first.
    X11Window closing = x11_queued_close();
    if (closing) {
        x11_close_through_queue(closing);
        return 1;
    }
    // A key's characters follow it as messages of their own, one per pump.
    if (x11.pending_text_count > 0) {
        x11_deliver_pending_text();
        return 1;
    }
    // XPending flushes and reads what has arrived without waiting.
    if (XPending(x11.display) == 0) return 0;
    XEvent event;
    x11_next_event(&event);
    x11_dispatch(&event);
    return 1;
}
