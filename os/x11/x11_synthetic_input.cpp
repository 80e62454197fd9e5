// Synthetic input on X11 through the XTEST extension: the pointer and its
// buttons read back, fake button, motion and key events, and typed text. Keys
// are found on the keyboard map the server has, so that each character of a
// text comes out on any layout that has it: Shift and AltGr (the level-three
// shift) are pressed where the layout puts the character.
#include "os/os_input.h"

#include "os/x11/x11_private.h"

#define Window X11Window
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Window

void os_get_cursor_position(i32 *x, i32 *y) {
    *x = -1;
    *y = -1;
    if (!x11_display()) return;
    X11Window root, child;
    int root_x, root_y, window_x, window_y;
    unsigned mask;
    if (XQueryPointer(x11.display, x11.root, &root, &child, &root_x, &root_y, &window_x, &window_y,
                      &mask)) {
        *x = root_x;
        *y = root_y;
    }
}

// The X button of a mouse button number; 0 for other codes.
static unsigned x11_button_of(u16 button) {
    switch (button) {
    case MOUSE_BUTTON_LEFT: return Button1;
    case MOUSE_BUTTON_MIDDLE: return Button2;
    case MOUSE_BUTTON_RIGHT: return Button3;
    default: return 0;
    }
}

bool os_is_mouse_button_down(u16 button) {
    unsigned number = x11_button_of(button);
    if (!number) return true;
    if (!x11_display()) return false;
    X11Window root, child;
    int root_x, root_y, window_x, window_y;
    unsigned mask = 0;
    XQueryPointer(x11.display, x11.root, &root, &child, &root_x, &root_y, &window_x, &window_y,
                  &mask);
    return mask & (Button1Mask << (number - Button1));
}

// The display when it offers XTEST, else null.
static Display *x11_test_display() {
    Display *display = x11_display();
    int event_base, error_base, major, minor;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        return nullptr;
    }
    return display;
}

static void x11_send_button(u16 button, bool down) {
    unsigned number = x11_button_of(button);
    Display *display = number ? x11_test_display() : nullptr;
    if (!display) return;
    XTestFakeButtonEvent(display, number, down, CurrentTime);
    XFlush(display);
}

void os_press_mouse_button(u16 button) {
    x11_send_button(button, true);
}

void os_release_mouse_button(u16 button) {
    x11_send_button(button, false);
}

int os_move_mouse_by(i32 dx, i32 dy) {
    Display *display = x11_test_display();
    if (!display) return 0;
    XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
    XFlush(display);
    return 1;
}

// The screen the 0 to 65535 scale spans: the primary monitor, else the first.
static const Monitor *x11_primary_monitor() {
    Monitor *monitors = os_get_monitors();
    for (i32 i = 0; monitors && i < monitor_list.count; i++) {
        if (monitors[i].flags & MONITOR_PRIMARY) return &monitors[i];
    }
    return monitor_list.count > 0 ? &monitors[0] : nullptr;
}

int os_move_mouse_to(i32 x, i32 y) {
    Display *display = x11_test_display();
    const Monitor *primary = display ? x11_primary_monitor() : nullptr;
    if (!primary) return 0;
    XTestFakeMotionEvent(display, -1, absolute_to_pixel(x, primary->x, primary->width),
                         absolute_to_pixel(y, primary->y, primary->height), CurrentTime);
    XFlush(display);
    return 1;
}

// The keycode whose key the pump reports as `key`: by the key's first symbol
// (keypad keys last), else by the key's place on the keyboard.
static KeyCode x11_keycode_of_key(u16 key) {
    int first, last;
    XDisplayKeycodes(x11.display, &first, &last);
    for (int pass = 0; pass < 2; pass++) {
        for (int code = first; code <= last; code++) {
            for (int level = 0; level < 2; level++) {
                KeySym symbol = XkbKeycodeToKeysym(x11.display, (KeyCode)code, 0, (unsigned)level);
                if (symbol == NoSymbol || (pass == 0 && (level > 0 || IsKeypadKey(symbol)))) continue;
                if (x11_key_from_keysym((u32)symbol) == key) return (KeyCode)code;
            }
        }
    }
    if (!x11.position_keys_loaded) x11_load_key_positions();
    for (int code = first; code <= last && code < 256; code++) {
        if (x11.position_keys[code] == key) return (KeyCode)code;
    }
    return 0;
}

static void x11_send_keycode(KeyCode code, bool down) {
    if (code) XTestFakeKeyEvent(x11.display, code, down, CurrentTime);
}

static void x11_send_key(u16 key, bool down) {
    if (!synthetic_key_accepted(key) || !x11_test_display()) return;
    x11_send_keycode(x11_keycode_of_key(key), down);
    XFlush(x11.display);
}

void os_press_key(u16 key) {
    x11_send_key(key, true);
}

void os_release_key(u16 key) {
    x11_send_key(key, false);
}

// The keyboard map of one typing run, and the keys its strokes press.
struct X11Typing {
    XkbDescPtr keyboard;
    unsigned group;
    unsigned level_three_mask; // the modifier the level-three shift sets; 0 without one
    KeyCode shift, level_three, space;
};

// The modifiers that select `level` of a key type; false when no entry does.
static bool x11_level_modifiers(XkbKeyTypePtr type, int level, unsigned *modifiers) {
    if (level == 0) {
        *modifiers = 0;
        return true;
    }
    bool found = false;
    for (int i = 0; i < type->map_count; i++) {
        const XkbKTMapEntryRec &entry = type->map[i];
        if (!entry.active || entry.level != level) continue;
        if (!found || __builtin_popcount(entry.mods.mask) < __builtin_popcount(*modifiers)) {
            *modifiers = entry.mods.mask;
            found = true;
        }
    }
    return found;
}

// The key and the fewest of Shift and the level-three shift that give `wanted`
// in the current group.
static bool x11_find_symbol(const X11Typing &typing, KeySym wanted, TypingKey *found) {
    XkbDescPtr keyboard = typing.keyboard;
    unsigned allowed = ShiftMask | typing.level_three_mask;
    int best = -1;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; code++) {
        int groups = XkbKeyNumGroups(keyboard, code);
        if (groups == 0) continue;
        unsigned group = typing.group < (unsigned)groups ? typing.group : 0;
        XkbKeyTypePtr type = XkbKeyKeyType(keyboard, code, group);
        for (int level = 0; level < type->num_levels; level++) {
            unsigned modifiers = 0;
            if (XkbKeySymEntry(keyboard, code, level, group) != wanted ||
                !x11_level_modifiers(type, level, &modifiers) || (modifiers & ~allowed)) {
                continue;
            }
            int cost = __builtin_popcount(modifiers);
            if (best >= 0 && cost >= best) continue;
            best = cost;
            found->key = (u16)code;
            found->flags = (u8)(((modifiers & ShiftMask) ? TYPING_SHIFT : 0) |
                                ((modifiers & typing.level_three_mask) ? TYPING_ALTGR : 0));
        }
    }
    return best >= 0;
}

// The dead key that makes a character when Space follows it.
static KeySym x11_dead_symbol(u8 byte) {
    switch (byte) {
    case '^': return XK_dead_circumflex;
    case '`': return XK_dead_grave;
    case '~': return XK_dead_tilde;
    case '\'': return XK_dead_acute;
    case '"': return XK_dead_diaeresis;
    default: return NoSymbol;
    }
}

// The bytes the typing table types, found on the server's layout.
static TypingKey x11_typing_lookup(u8 byte, void *context) {
    const X11Typing &typing = *(const X11Typing *)context;
    TypingKey key = {};
    if (!typing_table_key(byte).key) return key;
    // Printable ASCII bytes are their own key symbols.
    KeySym wanted = byte == '\t' ? XK_Tab : byte == '\n' ? XK_Return : (KeySym)byte;
    if (x11_find_symbol(typing, wanted, &key)) return key;
    KeySym dead = x11_dead_symbol(byte);
    if (dead != NoSymbol && x11_find_symbol(typing, dead, &key)) key.flags |= TYPING_SPACE_AFTER;
    return key;
}

static void x11_typing_send(TypingStroke stroke, void *context) {
    const X11Typing &typing = *(const X11Typing *)context;
    switch (stroke.kind) {
    case STROKE_SHIFT: x11_send_keycode(typing.shift, stroke.down); break;
    case STROKE_ALTGR: x11_send_keycode(typing.level_three, stroke.down); break;
    case STROKE_KEY: x11_send_keycode((KeyCode)stroke.key, stroke.down); break;
    case STROKE_SPACE: x11_send_keycode(typing.space, stroke.down); break;
    }
}

void os_type_text(const char *text) {
    Display *display = x11_test_display();
    if (!display || !text) return;
    X11Typing typing = {};
    typing.keyboard = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!typing.keyboard) return;
    XkbStateRec state = {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    typing.group = state.group;
    typing.shift = XKeysymToKeycode(display, XK_Shift_L);
    typing.level_three = XKeysymToKeycode(display, XK_ISO_Level3_Shift);
    typing.level_three_mask = typing.level_three ? XkbKeysymToModifiers(display, XK_ISO_Level3_Shift) : 0;
    typing.space = XKeysymToKeycode(display, XK_space);
    typing_plan(text, x11_typing_lookup, x11_typing_send, &typing);
    XkbFreeKeyboard(typing.keyboard, 0, True);
    XFlush(display);
}
