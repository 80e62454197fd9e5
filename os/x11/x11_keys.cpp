// The keysym table: X key symbols to the virtual-key codes the layer reports,
// and the codes of the typing keys by their place on the keyboard.
#include "os/x11/x11_private.h"

#include <X11/keysym.h>
#include <string.h>

// Turns X keys into the layer's key codes in two independent ways, by symbol and by physical
// place. The symbol route tests contiguous keysym ranges first and then searches a table. The
// place route matches four-character XKB key names and fills x11.position_keys, an array indexed
// by keycode. The event pump tries the symbol first and reads the array only when that gives 0, so
// 0 means "no code" throughout. The array is loaded on demand and stays valid until a
// MappingNotify clears x11.position_keys_loaded.
struct X11KeyName {
    u32 keysym;
    u16 key;
};

// Codes the layer names only on this side of the table.
enum : u16 {
    KEY_CLEAR = 12,
    KEY_SELECT = 41,
    KEY_EXECUTE = 43,
    KEY_HELP = 47,
    KEY_SEPARATOR = 108,
    // Reached by symbol through XK_less and by place through LSGT.
    KEY_EXTRA_102 = 226, // the extra key beside left Shift on 102-key keyboards
};

// Keys outside the letter, digit, function-key and keypad-digit ranges.
static const X11KeyName x11_key_names[] = {
    {XK_BackSpace, KEY_BACKSPACE},
    {XK_Tab, KEY_TAB},
    {XK_ISO_Left_Tab, KEY_TAB},
    {XK_Clear, KEY_CLEAR},
    {XK_Return, KEY_ENTER},
    {XK_Shift_L, KEY_SHIFT},
    {XK_Shift_R, KEY_SHIFT},
    {XK_Control_L, KEY_CONTROL},
    {XK_Control_R, KEY_CONTROL},
    {XK_Alt_L, KEY_ALT},
    {XK_Alt_R, KEY_ALT},
    {XK_Meta_L, KEY_ALT},
    {XK_Meta_R, KEY_ALT},
    {XK_Pause, KEY_PAUSE},
    {XK_Caps_Lock, KEY_CAPS_LOCK},
    {XK_Escape, KEY_ESCAPE},
    {XK_space, KEY_SPACE},
    {XK_Prior, KEY_PAGE_UP},
    {XK_Next, KEY_PAGE_DOWN},
    {XK_End, KEY_END},
    {XK_Home, KEY_HOME},
    {XK_Left, KEY_LEFT},
    {XK_Up, KEY_UP},
    {XK_Right, KEY_RIGHT},
    {XK_Down, KEY_DOWN},
    {XK_Select, KEY_SELECT},
    {XK_Execute, KEY_EXECUTE},
    {XK_Print, KEY_PRINT_SCREEN},
    {XK_Insert, KEY_INSERT},
    {XK_Delete, KEY_DELETE},
    {XK_Help, KEY_HELP},
    {XK_Super_L, KEY_LEFT_WINDOWS},
    {XK_Super_R, KEY_RIGHT_WINDOWS},
    {XK_Menu, KEY_MENU},
    {XK_KP_Multiply, KEY_MULTIPLY},
    {XK_KP_Add, KEY_ADD},
    {XK_KP_Separator, KEY_SEPARATOR},
    {XK_KP_Subtract, KEY_SUBTRACT},
    {XK_KP_Decimal, KEY_DECIMAL},
    {XK_KP_Divide, KEY_DIVIDE},
    {XK_KP_Enter, KEY_ENTER},
    {XK_KP_Space, KEY_SPACE},
    {XK_KP_Tab, KEY_TAB},
    {XK_KP_Home, KEY_HOME},
    {XK_KP_Left, KEY_LEFT},
    {XK_KP_Up, KEY_UP},
    {XK_KP_Right, KEY_RIGHT},
    {XK_KP_Down, KEY_DOWN},
    {XK_KP_Prior, KEY_PAGE_UP},
    {XK_KP_Next, KEY_PAGE_DOWN},
    {XK_KP_End, KEY_END},
    {XK_KP_Begin, KEY_CLEAR},
    {XK_KP_Insert, KEY_INSERT},
    {XK_KP_Delete, KEY_DELETE},
    {XK_Num_Lock, KEY_NUM_LOCK},
    {XK_Scroll_Lock, KEY_SCROLL_LOCK},
    {XK_semicolon, KEY_SEMICOLON},
    {XK_equal, KEY_EQUALS},
    {XK_comma, KEY_COMMA},
    {XK_minus, KEY_MINUS},
    {XK_period, KEY_PERIOD},
    {XK_slash, KEY_SLASH},
    {XK_grave, KEY_GRAVE},
    {XK_bracketleft, KEY_LEFT_BRACKET},
    {XK_backslash, KEY_BACKSLASH},
    {XK_bracketright, KEY_RIGHT_BRACKET},
    {XK_apostrophe, KEY_APOSTROPHE},
    {XK_less, KEY_EXTRA_102},
};

// Both letter cases give the capital's code, so XK_r and XK_R both return 'R'. A result of 0 sends
// x11_key_code on to the key's place.
u16 x11_key_from_keysym(u32 keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return (u16)('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return (u16)keysym;
    if (keysym >= XK_0 && keysym <= XK_9) return (u16)keysym;
    // Relies on the KEY_F codes being consecutive: XK_F13 becomes KEY_F1 + 12.
    if (keysym >= XK_F1 && keysym <= XK_F24) return (u16)(KEY_F1 + (keysym - XK_F1));
    // With Num Lock on, keypad 7 arrives as XK_KP_7 and gives KEY_NUMPAD_0 + 7; with it off,
    // XK_KP_Home finds KEY_HOME in the table.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return (u16)(KEY_NUMPAD_0 + (keysym - XK_KP_0));
    for (const X11KeyName &name : x11_key_names) {
        if (name.keysym == keysym) return name.key;
    }
    return 0;
}

// The typing keys by XKB name, in the places of a US keyboard.
struct X11KeyRow {
    const char *prefix; // "AE" is the digit row, "AD", "AC" and "AB" the letter rows below it
    // Letters and digits are their own codes here, matching what x11_key_from_keysym returns for
    // them.
    const char *keys;   // the codes of keys 01, 02, ...
};
static const X11KeyRow x11_key_rows[] = {
    {"AE", "1234567890"},
    {"AD", "QWERTYUIOP"},
    {"AC", "ASDFGHJKL"},
    {"AB", "ZXCVBNM"},
};
// Places whose codes are not characters of a row string. They never overlap the rows: "ZXCVBNM"
// ends at AB07, and this list takes over at AB08.
static const struct {
    const char *name;
    u16 key;
} x11_named_places[] = {
    {"TLDE", KEY_GRAVE},
    {"AE11", KEY_MINUS},
    {"AE12", KEY_EQUALS},
    {"AD11", KEY_LEFT_BRACKET},
    {"AD12", KEY_RIGHT_BRACKET},
    {"AC10", KEY_SEMICOLON},
    {"AC11", KEY_APOSTROPHE},
    {"AC12", KEY_BACKSLASH}, // the key left of Enter on ISO keyboards
    {"BKSL", KEY_BACKSLASH},
    {"AB08", KEY_COMMA},
    {"AB09", KEY_PERIOD},
    {"AB10", KEY_SLASH},
    {"LSGT", KEY_EXTRA_102},
};

u16 x11_key_from_key_name(const char *name) {
    for (const auto &place : x11_named_places) {
        if (strcmp(place.name, name) == 0) return place.key;
    }
    for (const X11KeyRow &row : x11_key_rows) {
        // The tests run left to right and stop at the terminator, so a short name is not read past
        // its end; name[4] rejects longer ones.
        if (strncmp(name, row.prefix, 2) != 0 || name[2] < '0' || name[2] > '9' || name[3] < '0' ||
            name[3] > '9' || name[4]) {
            continue;
        }
        // Key numbers start at 1: "AD04" gives index 3, hence 'R', while "AD00" gives -1 and is
        // refused below.
        int index = (name[2] - '0') * 10 + (name[3] - '0') - 1;
        if (index >= 0 && index < (int)strlen(row.keys)) return (u16)row.keys[index];
    }
    return 0;
}

void x11_load_key_positions() {
    // Set before anything can fail, so a server without key names is not asked again at every
    // unnamed key; the zeroed table then answers 0.
    x11.position_keys_loaded = true;
    memset(x11.position_keys, 0, sizeof(x11.position_keys));
    XkbDescPtr keyboard = XkbGetMap(x11.display, 0, XkbUseCoreKbd);
    if (!keyboard) return;
    if (XkbGetNames(x11.display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && code < 256; code++) {
            // XKB names fill all four bytes without a terminator, so the extra zero byte makes
            // them usable as strings.
            char name[XkbKeyNameLength + 1] = {};
            memcpy(name, keyboard->names->keys[code].name, XkbKeyNameLength);
            x11.position_keys[code] = x11_key_from_key_name(name);
        }
    }
    // True frees the whole description, names included.
    XkbFreeKeyboard(keyboard, 0, True);
}
