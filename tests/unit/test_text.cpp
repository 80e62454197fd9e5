// Tests of the text layer: UTF-8 decoding, reading a glyph picture's
// metrics (the shipped pictures and broken ones), and drawing text only
// inside the box its measure gives.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "base/base_memory.h"
#include "base/base_str.h"
#include "gfx/picture.h"
#include "gfx/text.h"

namespace {

// Decoding is checked from a table of byte strings, the rest through a TextFace. load_face builds
// one from a picture on disk and free_face releases the pixels and runs that the face holds, so a
// test that loads a face ends by freeing it. The refusal test makes its pictures in memory, and
// the drawing test compares a painted target with a known background colour.
TEST(Utf8Next, DecodesEachSequenceAndRefusesBrokenOnesOneByteAtATime) {
    const struct {
        const char *text;
        u32 codepoint;
        i32 length;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\x97", 0xD7, 2},
        {"\xE2\x99\xA3", 0x2663, 3},
        {"\xF0\x9F\x82\xA1", 0x1F0A1, 4},
        {"\xC0\x80", 0xFFFD, 1},         // overlong NUL
        {"\xE0\x80\xAF", 0xFFFD, 1},     // overlong slash
        {"\x80", 0xFFFD, 1},             // a continuation byte alone
        {"\xE2\x99", 0xFFFD, 1},         // cut short by the end
        {"\xED\xA0\x80", 0xFFFD, 1},     // a surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1}, // beyond U+10FFFF
        {"\xFF", 0xFFFD, 1},
    };
    for (const auto &c : cases) {
        const char *at = c.text;
        EXPECT_EQ(utf8_next(&at), c.codepoint) << c.text;
        // The step matters as much as the code point: E2 99 A3 moves the pointer by 3, but the
        // cut-off E2 99 moves it by 1, leaving 99 for the next call.
        EXPECT_EQ(at - c.text, c.length) << c.text;
    }
}

// A shipped glyph picture, as the game reads it.
bool load_face(i32 line_height, TextFace *face) {
    char name[32];
    snprintf(name, sizeof name, "fonts/text_%d.png", (int)line_height);
    Str path = program_file_path(Str{(i64)strlen(name), name});
    Bitmap picture = {};
    bool loaded = load_picture(&picture, path) == PICTURE_OK;
    // Freed before the result is looked at, so a failed load releases the path too.
    os_free_str(&path);
    return loaded && text_face_from_picture(face, &picture, line_height);
}

void free_face(TextFace *face) {
    os_free(face->picture.pixels);
    os_free((void *)face->picture.runs);
}

TEST(TextFace, EveryShippedSizeHasEveryGlyphAndProportionalAdvances) {
    for (i32 height : text_line_heights) {
        SCOPED_TRACE(height);
        TextFace face;
        ASSERT_TRUE(load_face(height, &face));
        for (i32 i = 0; i < TEXT_GLYPH_COUNT; i++) {
            EXPECT_GT(face.advance[i], 0) << "glyph " << i;
            EXPECT_LE(face.origin[i] + face.advance[i], face.cell_width) << "glyph " << i;
        }
        EXPECT_LT(text_width(&face, "i"), text_width(&face, "W"));
        EXPECT_EQ(text_width(&face, ""), 0);
        // A text of several lines is as wide as its widest line, here the middle one.
        EXPECT_EQ(text_width(&face, "ab\nabc\nb"), text_width(&face, "abc"));
        free_face(&face);
    }
}

TEST(TextFace, RefusesPicturesThatDoNotFitTheLayout) {
    std::vector<u32> pixels((size_t)16 * 10 * 7 * 21, 0xFFFFFFFF);
    // The height 147 is 7 rows of 21, which goes with line height 20, so the first case fails on
    // width alone: 163 over 16 columns leaves 3.
    const struct {
        const char *name;
        i32 width, height, line_height;
    } cases[] = {
        {"width not a whole number of cells", 16 * 10 + 3, 7 * 21, 20},
        {"rows for another line height", 16 * 10, 7 * 21, 16},
        {"no lines", 16 * 10, 7 * 21, 0},
        {"no width", 0, 7 * 21, 20},
    };
    for (const auto &c : cases) {
        Bitmap picture = {c.width, c.height, pixels.data(), c.width * c.height * 4, 0};
        TextFace face = {};
        // A marker that matches no line height in the table, so a write made before the refusal
        // shows up.
        face.line_height = 99;
        EXPECT_FALSE(text_face_from_picture(&face, &picture, c.line_height)) << c.name;
        EXPECT_EQ(face.line_height, 99) << c.name << ": a refused picture changed the face";
    }
}

TEST(TextDraw, InksOnlyInsideItsMeasuredBoxAndDrawsUnknownCharactersAsAQuestionMark) {
    TextFace face;
    ASSERT_TRUE(load_face(20, &face));
    swap_red_blue(&face.picture);
    const i32 width = 300, height = 80;
    auto draw = [&](const char *text, std::vector<u32> *pixels) {
        // Repainting the whole target each time lets separate draws be compared pixel by pixel.
        pixels->assign((size_t)width * height, 0xFF102030);
        Bitmap target = {width, height, pixels->data(), width * height * 4, 0};
        return text_draw(&target, &face, text, 40, 10);
    };
    std::vector<u32> pixels;
    const char *text = "Deal 42 \xE2\x99\xA0\nWg";
    i32 pen = draw(text, &pixels);
    i32 measured = text_width(&face, text);
    // The pen comes back from the last line, which starts again at x 40, so the longer first line
    // does not count.
    EXPECT_EQ(pen, 40 + text_width(&face, "Wg"));
    i32 inked = 0;
    for (i32 y = 0; y < height; y++) {
        for (i32 x = 0; x < width; x++) {
            if (pixels[(size_t)y * width + x] == 0xFF102030) continue;
            inked++;
            // Ink may reach a little past the advance, never beyond the glyph cells.
            EXPECT_TRUE(x >= 40 - face.cell_width / 2 && x < 40 + measured + face.cell_width / 2 && y >= 10 &&
                        y < 10 + 2 * face.line_height)
                << x << "," << y;
        }
    }
    // Without this, a draw that painted nothing would pass the box check above.
    EXPECT_GT(inked, 100);

    std::vector<u32> unknown, question;
    draw("\xE4\xB8\x80", &unknown); // a character the pictures lack
    draw("?", &question);
    // Whole targets must match, so the three bytes have to give one question mark, not three.
    EXPECT_EQ(unknown, question);
    free_face(&face);
}

} // namespace
