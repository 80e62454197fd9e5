// Synthetic input pieces every backend shares: the accepted key set, the
// typing table with the order of modifier and key strokes, the absolute move
// scale, and the check that a window operation has an open window.
#include "os/os_input.h"

#include <stdio.h>

// Typed text becomes strokes in two stages: a lookup turns each byte into a key with modifier
// flags, and the planner turns those into ordered down and up strokes for a send callback. The
// planner reaches both only through function pointers, so a backend can supply its own lookup and
// sender. Nothing here keeps state between calls; held modifiers live in the planner's locals and
// are released before it returns.
bool window_is_open(const Window *window) {
    return window && (window->flags & WINDOW_OPEN);
}

void os_toggle_window_fullscreen(Window *window) {
    if (window_is_open(window)) printf("* TODO * os_toggle_window_fullscreen\n");
}

// The ranges include both ends and depend on the numeric order of the KEY_ constants. Letters
// count by their capital codes, and 226 is 0xE2, the value of SV_KEY_LESS.
bool synthetic_key_accepted(u16 key) {
    return key == KEY_TAB || key == KEY_ENTER || (key >= KEY_SHIFT && key <= KEY_ALT) ||
           key == KEY_CAPS_LOCK || key == KEY_ESCAPE || (key >= KEY_SPACE && key <= KEY_DOWN) ||
           key == KEY_INSERT || key == KEY_DELETE || (key >= '0' && key <= '9') ||
           (key >= 'A' && key <= 'Z') || key == KEY_LEFT_WINDOWS ||
           (key >= KEY_NUMPAD_0 && key <= KEY_NUMPAD_0 + 9) || key == KEY_NUM_LOCK ||
           key == KEY_SCROLL_LOCK || (key >= KEY_EQUALS && key <= KEY_SLASH) || key == 226;
}

i32 absolute_to_pixel(i32 normalised, i32 origin, i32 size) {
    if (normalised < 0) normalised = 0;
    if (normalised > 65535) normalised = 65535;
    // Dividing by 65536 keeps the top of the scale on the screen: with origin 0 and size 1920,
    // 65535 gives 1919 and 32768 gives 960. The 64-bit product cannot overflow, whereas 32 bits
    // would be too few for sizes above 32768.
    return origin + (i32)((i64)normalised * size / 65536);
}

// Virtual-key codes of the punctuation keys the table uses, named by where
// they are on the Swedish layout.
enum : u16 {
    SV_KEY_PLUS = 0xBB,       // + ? backslash
    SV_KEY_COMMA = 0xBC,      // , ;
    SV_KEY_MINUS = 0xBD,      // - _
    SV_KEY_PERIOD = 0xBE,     // . :
    SV_KEY_APOSTROPHE = 0xBF, // ' *
    SV_KEY_DIAERESIS = 0xBA,  // dead ^ and ~
    SV_KEY_ACUTE = 0xDB,      // dead `
    SV_KEY_LESS = 0xE2,       // < > |
};

struct TypingRow {
    u8 byte;
    TypingKey key;
};

// Bytes 9 to 126 that are neither letters nor digits; bytes not listed type nothing.
static const TypingRow typing_rows[] = {
    {'\t', {KEY_TAB, 0}},
    {'\n', {KEY_ENTER, 0}},
    {' ', {KEY_SPACE, 0}},
    {'!', {'1', TYPING_SHIFT}},
    {'"', {'2', TYPING_SHIFT}},
    {'#', {'3', TYPING_SHIFT}},
    {'$', {'4', TYPING_ALTGR}},
    {'%', {'5', TYPING_SHIFT}},
    {'&', {'6', TYPING_SHIFT}},
    {'\'', {SV_KEY_APOSTROPHE, 0}},
    {'(', {'8', TYPING_SHIFT}},
    {')', {'9', TYPING_SHIFT}},
    {'*', {SV_KEY_APOSTROPHE, TYPING_SHIFT}},
    {'+', {SV_KEY_PLUS, 0}},
    {',', {SV_KEY_COMMA, 0}},
    {'-', {SV_KEY_MINUS, 0}},
    {'.', {SV_KEY_PERIOD, 0}},
    {'/', {'7', TYPING_SHIFT}},
    {':', {SV_KEY_PERIOD, TYPING_SHIFT}},
    {';', {SV_KEY_COMMA, TYPING_SHIFT}},
    {'<', {SV_KEY_LESS, 0}},
    {'=', {'0', TYPING_SHIFT}},
    {'>', {SV_KEY_LESS, TYPING_SHIFT}},
    {'?', {SV_KEY_PLUS, TYPING_SHIFT}},
    {'@', {'2', TYPING_ALTGR}},
    {'[', {'8', TYPING_ALTGR}},
    {'\\', {SV_KEY_PLUS, TYPING_ALTGR}},
    {']', {'9', TYPING_ALTGR}},
    {'^', {SV_KEY_DIAERESIS, TYPING_SHIFT | TYPING_SPACE_AFTER}},
    {'_', {SV_KEY_MINUS, TYPING_SHIFT}},
    {'`', {SV_KEY_ACUTE, TYPING_SHIFT | TYPING_SPACE_AFTER}},
    {'{', {'7', TYPING_ALTGR}},
    {'|', {SV_KEY_LESS, TYPING_ALTGR}},
    {'}', {'0', TYPING_ALTGR}},
    {'~', {SV_KEY_DIAERESIS, TYPING_ALTGR | TYPING_SPACE_AFTER}},
};

// Both cases of a letter share one key: 'a' is 97, less 32 is 65, the code of 'A', and only the
// capital adds Shift. Bytes above 126 find no row, so a multi-byte UTF-8 character types nothing.
TypingKey typing_table_key(u8 byte) {
    if (byte >= 'a' && byte <= 'z') return TypingKey{(u16)(byte - 32), 0};
    if (byte >= 'A' && byte <= 'Z') return TypingKey{byte, TYPING_SHIFT};
    if (byte >= '0' && byte <= '9') return TypingKey{byte, 0};
    for (const TypingRow &row : typing_rows) {
        if (row.byte == byte) return row.key;
    }
    return TypingKey{0, 0};
}

static void typing_send(TypingSend send, void *context, TypingStrokeKind kind, bool down,
                        u16 key = 0) {
    send(TypingStroke{kind, down, key}, context);
}

void typing_plan(const char *text, TypingLookup lookup, TypingSend send, void *context) {
    bool shift_held = false, altgr_held = false;
    // The unsigned view keeps bytes above 127 from turning negative where char is signed; a null
    // text ends the loop at once.
    for (const u8 *at = (const u8 *)text; at && *at; at++) {
        TypingKey key = lookup(*at, context);
        bool shift = key.flags & TYPING_SHIFT, altgr = key.flags & TYPING_ALTGR;
        // Only a change is sent, so "{[" holds AltGr across both keys.
        if (shift != shift_held) {
            typing_send(send, context, STROKE_SHIFT, shift);
            shift_held = shift;
        }
        if (altgr != altgr_held) {
            typing_send(send, context, STROKE_ALTGR, altgr);
            altgr_held = altgr;
        }
        if (key.key) {
            typing_send(send, context, STROKE_KEY, true, key.key);
            typing_send(send, context, STROKE_KEY, false, key.key);
        }
        // Space goes out while the modifiers are still down. They are then released and marked as
        // up, so a following byte that needs one presses it afresh.
        if (key.flags & TYPING_SPACE_AFTER) {
            typing_send(send, context, STROKE_SPACE, true);
            typing_send(send, context, STROKE_SPACE, false);
            if (shift_held) typing_send(send, context, STROKE_SHIFT, false);
            if (altgr_held) typing_send(send, context, STROKE_ALTGR, false);
            shift_held = altgr_held = false;
        }
    }
    if (shift_held) typing_send(send, context, STROKE_SHIFT, false);
    if (altgr_held) typing_send(send, context, STROKE_ALTGR, false);
}
