// The desktop services' shared pieces: the strokes that type a text, the
// accepted key set, the move and resize arithmetic, the absolute move scale,
// the BMP file made from a device-independent bitmap and the standard
// clipboard format names.
#include <gtest/gtest.h>

#include "base/base_memory.h"
#include "base/base_str.h"
#include "os/os_clipboard.h"
#include "os/os_input.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Strokes written as "S+" (Shift down), "G-" (AltGr up), "SP+" (Space down)
// or the key code in hex with + or -.
std::string stroke_text(TypingStroke stroke) {
    char text[16];
    const char *edge = stroke.down ? "+" : "-";
    switch (stroke.kind) {
    case STROKE_SHIFT: snprintf(text, sizeof(text), "S%s", edge); break;
    case STROKE_ALTGR: snprintf(text, sizeof(text), "G%s", edge); break;
    case STROKE_SPACE: snprintf(text, sizeof(text), "SP%s", edge); break;
    // The code is printed without padding, so Tab reads "9+" and the letter A "41+". The key field
    // is read for this kind alone.
    case STROKE_KEY: snprintf(text, sizeof(text), "%X%s", stroke.key, edge); break;
    }
    return text;
}

// Adapts the table's lookup to the callback shape that typing_plan takes. The context is ignored,
// so the answer depends on the byte alone.
TypingKey table_lookup(u8 byte, void *) {
    return typing_table_key(byte);
}

// The context must point to a std::string. The separator goes in only before a second or later
// stroke, so a text that types nothing leaves "" to compare with.
void record_stroke(TypingStroke stroke, void *context) {
    std::string *strokes = (std::string *)context;
    if (!strokes->empty()) *strokes += " ";
    *strokes += stroke_text(stroke);
}

// The string is a local handed over by address, so typing_plan must deliver all its strokes before
// it returns.
std::string strokes_of(const char *text) {
    std::string strokes;
    typing_plan(text, table_lookup, record_stroke, &strokes);
    return strokes;
}

TEST(TypingPlan, ModifiersAndKeysInTheirOrder) {
    // A modifier stays down across neighbours that share it: "AB" presses Shift once. Where a key
    // is followed by Space, as for "~" and "^", the modifier is released only after that Space.
    // Carriage return, control bytes and bytes above 127 type nothing, while a line feed types key
    // D.
    struct {
        const char *text;
        const char *strokes;
    } cases[] = {
        {"Ab1", "S+ 41+ 41- S- 42+ 42- 31+ 31-"},
        {"AB", "S+ 41+ 41- 42+ 42- S-"},
        {"@", "G+ 32+ 32- G-"},
        {"~", "G+ BA+ BA- SP+ SP- G-"},
        {"^a", "S+ BA+ BA- SP+ SP- S- 41+ 41-"},
        {"a@$b", "41+ 41- G+ 32+ 32- 34+ 34- G- 42+ 42-"},
        {"!{", "S+ 31+ 31- S- G+ 37+ 37- G-"},
        {"", ""},
        {"\r", ""},
        {"\x01\x7f\xc3\xa9", ""},
        {"\n\t ", "D+ D- 9+ 9- 20+ 20-"},
        {"'*", "BF+ BF- S+ BF+ BF- S-"},
        {"<>|", "E2+ E2- S+ E2+ E2- S- G+ E2+ E2- G-"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.strokes, strokes_of(c.text)) << "text \"" << c.text << "\"";
}

TEST(TypingPlan, TheWholeTableLeavesNoModifierHeld) {
    std::string table;
    // Starts at 1 because a zero byte would end the C string before the rest of the table was
    // reached.
    for (int byte = 1; byte < 256; byte++) table += (char)byte;
    std::vector<TypingStroke> strokes;
    // The vector travels through the context pointer, since a lambda with captures would not
    // convert to a plain function pointer.
    typing_plan(
        table.c_str(), table_lookup,
        [](TypingStroke stroke, void *context) {
            ((std::vector<TypingStroke> *)context)->push_back(stroke);
        },
        &strokes);
    int shift = 0, altgr = 0, typed = 0;
    for (const TypingStroke &stroke : strokes) {
        int step = stroke.down ? 1 : -1;
        if (stroke.kind == STROKE_SHIFT) shift += step;
        if (stroke.kind == STROKE_ALTGR) altgr += step;
        // Counting only presses gives one per character. The Space that completes "~" or "^" has
        // its own kind and is not counted, whereas a typed blank is an ordinary key, 20, and is.
        if (stroke.kind == STROKE_KEY && stroke.down) typed++;
        // Checked after each stroke, not just at the end: a second press without a release would
        // give 2, and a release without a press -1, even if the totals later balanced.
        EXPECT_TRUE(shift == 0 || shift == 1);
        EXPECT_TRUE(altgr == 0 || altgr == 1);
    }
    EXPECT_EQ(0, shift);
    EXPECT_EQ(0, altgr);
    // Tab, line feed and the 95 printable characters.
    EXPECT_EQ(97, typed);
}

TEST(SyntheticInput, AcceptedKeys) {
    // Mostly the edges of the accepted ranges, such as 48 and 57 or 96 and 105; the refused list
    // holds close neighbours such as 47, 64 and 106.
    const u16 accepted[] = {9, 13, 16, 17, 18, 20, 27, 32, 40, 45, 46, 48, 57, 65, 90, 91,
                            96, 105, 144, 145, 187, 191, 226};
    const u16 refused[] = {0, 8, 12, 19, 41, 44, 47, 64, 92, 93, 106, 111, 112, 123, 160, 186, 192, 219, 225, 227};
    for (u16 key : accepted) EXPECT_TRUE(synthetic_key_accepted(key)) << key;
    for (u16 key : refused) EXPECT_FALSE(synthetic_key_accepted(key)) << key;
}

TEST(SyntheticInput, AbsoluteScaleSpansTheScreen) {
    // The scale runs from 0 to 65535 and ends on the last pixel, not one past it: with offset 100
    // and size 1280 that is 1379. Values outside the scale are clamped, so -5 acts as 0 and 70000
    // as 65535.
    EXPECT_EQ(100, absolute_to_pixel(0, 100, 1280));
    EXPECT_EQ(100 + 1279, absolute_to_pixel(65535, 100, 1280));
    EXPECT_EQ(100 + 640, absolute_to_pixel(32768, 100, 1280));
    EXPECT_EQ(100, absolute_to_pixel(-5, 100, 1280));
    EXPECT_EQ(100 + 1279, absolute_to_pixel(70000, 100, 1280));
}

TEST(WindowPlacement, OuterRectangleOfEachOperation) {
    // A client area of 400 x 300 at (108, 130) in a frame of 8 on the sides,
    // 30 above and 8 below.
    Window window = {};
    window.flags = WINDOW_OPEN;
    window.client_x = 108, window.client_y = 130, window.client_width = 400, window.client_height = 300;
    // Follows from the client area and the frame: 108 - 8 and 130 - 30 give the corner, 400 + 8 +
    // 8 = 416 and 300 + 30 + 8 = 338 the size.
    window.outer_x = 100, window.outer_y = 100, window.outer_width = 416, window.outer_height = 338;
    // Client operations convert through the frame: a client corner of (10, 50) puts the outer one
    // at (10 - 8, 50 - 30) = (2, 20), and a client size of 200 x 100 becomes 216 x 138. The resize
    // cases expect the corner (100, 100) kept when both sides grow, and (0, 0) when both shrink.
    struct {
        WindowPlacement placement;
        i32 x, y, w, h;
        Rect expected;
    } cases[] = {
        {PLACE_SET_RECT, 10, 20, 300, 200, {10, 20, 300, 200}},
        {PLACE_MOVE, 10, 20, 0, 0, {10, 20, 416, 338}},
        {PLACE_MOVE_CLIENT, 10, 50, 0, 0, {2, 20, 416, 338}},
        // The client area gets the size asked for: the frame is added.
        {PLACE_SET_CLIENT_RECT, 10, 50, 640, 480, {2, 20, 656, 518}},
        {PLACE_RESIZE, 0, 0, 216, 138, {0, 0, 216, 138}},
        {PLACE_RESIZE, 0, 0, 417, 339, {100, 100, 417, 339}},
        {PLACE_RESIZE_CLIENT, 0, 0, 200, 100, {0, 0, 216, 138}},
        {PLACE_RESIZE_CLIENT, 0, 0, 401, 301, {100, 100, 417, 339}},
    };
    for (const auto &c : cases) {
        Rect got = window_placement_rect(&window, c.placement, c.x, c.y, c.w, c.h);
        // The width is in the message because each resize operation appears twice and the
        // placement alone would not tell which case failed.
        EXPECT_EQ(c.expected.x, got.x) << "placement " << (int)c.placement << " w " << c.w;
        EXPECT_EQ(c.expected.y, got.y) << "placement " << (int)c.placement << " w " << c.w;
        EXPECT_EQ(c.expected.w, got.w) << "placement " << (int)c.placement << " w " << c.w;
        EXPECT_EQ(c.expected.h, got.h) << "placement " << (int)c.placement << " w " << c.w;
    }
}

TEST(WindowOperations, DoNothingOnNullOrClosedWindows) {
    // Zeroed flags lack WINDOW_OPEN, yet the handle set next is not null, so a check of the handle
    // alone would not be enough to stop these calls.
    Window closed = {};
    closed.handle = (void *)(uintptr_t)0x1234; // a handle that must never be used
    for (Window *window : {(Window *)nullptr, &closed}) {
        os_set_window_rect(window, 1, 2, 3, 4);
        os_set_window_client_rect(window, 1, 2, 3, 4);
        os_move_window(window, 1, 2);
        os_move_window_client(window, 1, 2);
        os_resize_window(window, 3, 4);
        os_resize_window_client(window, 3, 4);
        os_enable_raw_mouse(window);
        os_disable_raw_mouse(window);
        os_focus_window(window);
        os_minimize_window(window);
        os_restore_window(window);
        os_destroy_window(window);
        os_hide_window(window);
        os_show_window(window);
        os_flash_window(window);
        testing::internal::CaptureStdout();
        os_toggle_window_fullscreen(window);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    EXPECT_EQ(0, closed.flags);
    EXPECT_EQ(0, closed.raw_mouse);
    Window open = {};
    open.flags = WINDOW_OPEN;
    testing::internal::CaptureStdout();
    os_toggle_window_fullscreen(&open);
    EXPECT_EQ("* TODO * os_toggle_window_fullscreen\n", testing::internal::GetCapturedStdout());
}

// Writes the least significant byte first whatever the host's order. The vector must already reach
// at + 3, as nothing is resized here.
void put32(std::vector<u8> *bytes, size_t at, u32 value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = (u8)(value >> (8 * i));
}

// Assembled byte by byte because the file header's fields sit at offsets 2, 6 and 10, which are
// not aligned for a u32. The unsigned cast keeps bytes above 127 from being sign-extended.
u32 read32(const char *at) {
    const u8 *bytes = (const u8 *)at;
    return (u32)bytes[0] | (u32)bytes[1] << 8 | (u32)bytes[2] << 16 | (u32)bytes[3] << 24;
}

// A device-independent bitmap block: a 40-byte header, then `body` bytes
// (colour masks or table, pixels, and whatever the system adds).
struct DibHeader {
    // A negative height is allowed and marks rows stored from the top down; the cast to u32 keeps
    // its bit pattern.
    i32 width, height;
    u16 bits;
    // Zero has a meaning in the last two: an image size of 0 is worked out from the rows, and 0
    // colours at 8 bits means the full table of 256.
    u32 compression, image_size, colours_used;
};

std::vector<u8> dib_block(DibHeader header, size_t body) {
    std::vector<u8> block(40 + body, 0);
    put32(&block, 0, 40);
    put32(&block, 4, (u32)header.width);
    put32(&block, 8, (u32)header.height);
    block[12] = 1;
    block[14] = (u8)header.bits;
    put32(&block, 16, header.compression);
    put32(&block, 20, header.image_size);
    put32(&block, 32, header.colours_used);
    // Neighbouring bytes differ, so a copy shifted by a byte or two fails the comparison, which a
    // constant fill would let through.
    for (size_t i = 40; i < block.size(); i++) block[i] = (u8)(i * 7);
    return block;
}

TEST(ClipboardBmp, FileHeaderBeforeTheBlock) {
    // Pixels start at 14 + 40 = 54, plus 12 for the masks, 256 * 4 = 1024 for a full table or 2 *
    // 4 = 8 for two colours. Rows are padded to 4 bytes: 3 pixels at 24 bits take 12, so two rows
    // give 54 + 24 = 78. An oversized image size still shows in the header's 4150, but the data
    // ends with the block, at 14 + 1064 = 1078.
    struct {
        const char *name;
        DibHeader header;
        size_t body;
        u32 pixel_offset, file_size;
        i64 expected_len;
    } cases[] = {
        {"16 x 16 at 32 bits", {16, 16, 32, 0, 1024, 0}, 1024, 54, 1078, 1078},
        {"a block reported a few bytes larger", {16, 16, 32, 0, 1024, 0}, 1030, 54, 1078, 1078},
        {"an image size beyond the block", {16, 16, 32, 0, 4096, 0}, 1024, 54, 4150, 1078},
        {"no image size, taken from the rows", {3, -2, 24, 0, 0, 0}, 24, 54, 78, 78},
        {"colour masks before the pixels", {16, 16, 32, 3, 1024, 0}, 1036, 66, 1090, 1090},
        {"a full colour table at 8 bits", {4, 4, 8, 0, 16, 0}, 1040, 1078, 1094, 1094},
        {"a colour table of 2 colours", {8, 1, 8, 0, 8, 2}, 16, 62, 70, 70},
    };
    for (const auto &c : cases) {
        std::vector<u8> block = dib_block(c.header, c.body);
        Str file = clipboard_bmp_from_dib(block.data(), (i64)block.size());
        // Must stop the test here, since the checks below read through the pointer.
        ASSERT_NE(nullptr, file.data) << c.name;
        EXPECT_EQ(c.expected_len, file.len) << c.name;
        EXPECT_EQ('B', file.data[0]);
        EXPECT_EQ('M', file.data[1]);
        EXPECT_EQ(c.file_size, read32(file.data + 2)) << c.name;
        EXPECT_EQ(0u, read32(file.data + 6));
        EXPECT_EQ(c.pixel_offset, read32(file.data + 10)) << c.name;
        // The block follows the 14-byte file header unchanged. The length comes from the file,
        // because a block with surplus bytes is longer than what is copied.
        EXPECT_EQ(0, memcmp(file.data + 14, block.data(), (size_t)file.len - 14)) << c.name;
        // The zero byte lies just past the counted length.
        EXPECT_EQ(0, file.data[file.len]);
        os_free_str(&file);
    }
    // A header with no pixels behind it gives no file, and neither does a null block with a
    // nonzero length.
    std::vector<u8> header_only = dib_block({16, 16, 32, 0, 0, 0}, 0);
    EXPECT_EQ(nullptr, clipboard_bmp_from_dib(header_only.data(), 40).data);
    EXPECT_EQ(nullptr, clipboard_bmp_from_dib(nullptr, 100).data);
}

TEST(ClipboardFormats, StandardNames) {
    // Gaps between the known values, such as 17 and 0x81, and 0 itself give the fallback text and
    // not a null pointer.
    struct {
        u32 format;
        const char *name;
    } cases[] = {
        {1, "CF_TEXT"},           {2, "CF_BITMAP"},           {8, "CF_DIB"},
        {13, "CF_UNICODETEXT"},   {16, "CF_LOCALE"},          {0x80, "CF_OWNERDISPLAY"},
        {0x82, "CF_DSPBITMAP"},   {0x8E, "CF_DSPENHMETAFILE"}, {0x200, "CF_PRIVATEFIRST"},
        {0x3FF, "CF_GDIOBJLAST"}, {17, "??? UNKNOWN PREDEFINED"}, {0x81, "??? UNKNOWN PREDEFINED"},
        {0, "??? UNKNOWN PREDEFINED"},
    };
    for (const auto &c : cases) EXPECT_STREQ(c.name, clipboard_standard_format_name(c.format)) << c.format;
}

} // namespace
