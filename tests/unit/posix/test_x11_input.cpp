// Unit tests of the X11 keysym table, the keys' places and URI-list decoding.
#include <gtest/gtest.h>

#include "os/x11/x11_private.h"

#include <X11/keysym.h>
#include <string.h>

namespace {

// Compares three lookups with tables of expected results. Keysyms and XKB key names both lead to
// the same key codes, but a keysym stands for what a key types and a name for where it sits:
// XK_minus and "AE11" both give 189. Either lookup answers 0 when it has no key to give. The
// URI-list test then checks which lines become paths, how escapes are decoded and that the
// caller's limit holds.
TEST(X11Keys, KeysymTable) {
    struct {
        u32 keysym;
        // Upper and lower case share a code, so XK_r and XK_R both give 82. Symbols expected to
        // have no key, such as XK_exclam, have 0 here.
        u16 key;
    } cases[] = {
        {XK_r, 82},          {XK_R, 82},           {XK_a, 'A'},         {XK_z, 'Z'},
        {XK_0, '0'},         {XK_9, '9'},          {XK_Alt_L, 18},      {XK_Alt_R, 18},
        {XK_Shift_R, 16},    {XK_Control_L, 17},   {XK_Left, 37},       {XK_Up, 38},
        {XK_Right, 39},      {XK_Down, 40},        {XK_Return, 13},     {XK_KP_Enter, 13},
        {XK_Escape, 27},     {XK_space, 32},       {XK_BackSpace, 8},   {XK_Tab, 9},
        {XK_F1, 112},        {XK_F12, 123},        {XK_F24, 135},       {XK_KP_0, 96},
        {XK_KP_9, 105},      {XK_KP_Add, 107},     {XK_KP_Divide, 111}, {XK_KP_Home, 36},
        {XK_Delete, 46},     {XK_Prior, 33},       {XK_semicolon, 186}, {XK_equal, 187},
        {XK_comma, 188},     {XK_minus, 189},      {XK_period, 190},    {XK_slash, 191},
        {XK_grave, 192},     {XK_bracketleft, 219}, {XK_backslash, 220}, {XK_bracketright, 221},
        {XK_apostrophe, 222}, {XK_Super_L, 91},    {XK_Num_Lock, 144},  {XK_dead_acute, 0},
        {XK_adiaeresis, 0},  {XK_exclam, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.key, x11_key_from_keysym(c.keysym)) << "keysym 0x" << std::hex << c.keysym;
    }
}

// Keys by their XKB names, in the places of a US keyboard.
TEST(X11Keys, PlacesOfTheTypingKeys) {
    struct {
        // Two letters pick the row and two digits the place in it, from the left: "AD01" is Q,
        // "AD04" is R. Names with one or three digits must not match, nor places outside the row
        // such as "AC00".
        const char *name;
        u16 key;
    } cases[] = {
        {"AD04", 'R'}, {"AD01", 'Q'}, {"AD10", 'P'}, {"AC01", 'A'},  {"AC09", 'L'},  {"AB01", 'Z'},
        {"AB07", 'M'}, {"AE01", '1'}, {"AE09", '9'}, {"AE10", '0'},  {"TLDE", 192},  {"AE11", 189},
        {"AE12", 187}, {"AD11", 219}, {"AD12", 221}, {"AC10", 186},  {"AC11", 222},  {"AB08", 188},
        {"AB09", 190}, {"AB10", 191}, {"BKSL", 220}, {"LSGT", 226},  {"AD13", 0},    {"AC00", 0},
        {"AB1", 0},    {"AB011", 0},  {"RALT", 0},   {"ESC", 0},     {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.key, x11_key_from_key_name(c.name)) << c.name;
}

TEST(X11Drop, DecodesFileUrisOfAUriList) {
    // Covers both line endings and a last line without one. The line with %00 must be dropped
    // whole, since a zero byte would end the path early, while the malformed %zz and %4 stay as
    // they are written.
    char list[] = "file:///home/a/b%20c.txt\r\n"
                  "# a comment\r\n"
                  "\r\n"
                  "file://localhost/tmp/x%C3%A9\r\n"
                  "http://example.com/page\r\n"
                  "file:///bad%00nul\r\n"
                  "file:relative\r\n"
                  "file:/single/slash\n"
                  "file:///odd%zz%4";
    char *paths[8];
    i32 count = x11_decode_uri_list(list, (i64)strlen(list), paths, 8);
    const char *expected[] = {"/home/a/b c.txt", "/tmp/x\xc3\xa9", "/single/slash", "/odd%zz%4"};
    // Stops the test on a wrong count, before the loop reads entries of `paths` that may never
    // have been set.
    ASSERT_EQ(4, count);
    for (int i = 0; i < 4; i++) EXPECT_STREQ(expected[i], paths[i]) << "path " << i;

    // Three valid URIs with room for two: the result is the number of paths stored, not the number
    // found.
    char two[] = "file:///a\r\nfile:///b\r\nfile:///c\r\n";
    EXPECT_EQ(2, x11_decode_uri_list(two, (i64)strlen(two), paths, 2)) << "bounded by max_paths";
}

} // namespace
