// The text layer: glyph metrics read from a glyph picture's metrics rows, and
// drawing UTF-8 text glyph by glyph with blit.
#include "gfx/text.h"

#include "gfx/blit.h"

// Turns a glyph picture into a TextFace and uses it to draw and measure UTF-8 strings. The face is
// built once from the metrics rows; drawing and measuring then decode one code point at a time,
// map it to a glyph index and add that glyph's advance. Both share the same "?" fallback, so
// measured and drawn widths agree.
static i32 glyph_index(u32 codepoint) {
    for (i32 i = 0; i < TEXT_GLYPH_COUNT; i++) {
        if (text_glyph_codepoints[i] == codepoint) return i;
    }
    return -1;
}

bool text_face_from_picture(TextFace *face, const Bitmap *picture, i32 line_height) {
    // Rounds up: 107 glyphs at 16 to a row need 7 rows, so a 12-pixel face must be exactly 7 * 13
    // = 91 pixels high.
    i32 rows = (TEXT_GLYPH_COUNT + TEXT_GLYPHS_PER_ROW - 1) / TEXT_GLYPHS_PER_ROW;
    if (line_height <= 0 || !picture->pixels || picture->width % TEXT_GLYPHS_PER_ROW != 0 ||
        picture->height != rows * (line_height + 1))
        return false;
    TextFace read;
    // Copies the pixel pointer, not the pixels, so their storage must outlive the face.
    read.picture = *picture;
    read.line_height = line_height;
    read.cell_width = picture->width / TEXT_GLYPHS_PER_ROW;
    read.cell_height = line_height + 1;
    // A width of 0 passes the remainder test above and is caught here.
    if (read.cell_width <= 0) return false;
    for (i32 i = 0; i < TEXT_GLYPH_COUNT; i++) {
        const u32 *row = picture->pixels + (i64)(i / TEXT_GLYPHS_PER_ROW) * read.cell_height * picture->width +
                         (i % TEXT_GLYPHS_PER_ROW) * read.cell_width;
        // A metrics row with no opaque pixel leaves x and end at cell_width, hence advance 0.
        i32 x = 0;
        while (x < read.cell_width && (row[x] >> 24) != 0xFF) x++;
        i32 end = x;
        while (end < read.cell_width && (row[end] >> 24) == 0xFF) end++;
        read.origin[i] = x;
        read.advance[i] = end - x;
    }
    *face = read;
    return true;
}

u32 utf8_next(const char **text) {
    const u8 *p = (const u8 *)*text;
    u32 lead = p[0];
    i32 length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    static const u32 smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Keeps the lead byte's payload bits. For E2 82 AC, 0xE2 & 0x0F is 2, then 0x82, then 0x20AC.
    u32 codepoint = length == 1 ? lead : lead & (0x7Fu >> length);
    for (i32 i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80) length = 0; // also stops at the NUL
        if (length == 0) break;
        codepoint = codepoint << 6 | (p[i] & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, and surrogates. Testing length first matters,
    // since it is 0 after a bad sequence.
    if (length == 0 || codepoint < smallest[length] || codepoint > 0x10FFFF ||
        (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
        *text += 1;
        return 0xFFFD;
    }
    *text += length;
    return codepoint;
}

// The glyph drawn for a code point: its own, else "?".
static i32 drawn_glyph(const TextFace *face, u32 codepoint) {
    i32 index = glyph_index(codepoint);
    if (index >= 0 && face->advance[index] > 0) return index;
    return glyph_index('?');
}

i32 text_draw(Bitmap *target, const TextFace *face, const char *utf8, i32 x, i32 y) {
    i32 pen = x;
    while (*utf8) {
        u32 codepoint = utf8_next(&utf8);
        if (codepoint == '\n') {
            pen = x;
            y += face->line_height;
            continue;
        }
        i32 index = drawn_glyph(face, codepoint);
        if (index < 0) continue;
        // The + 1 skips the metrics row, which would otherwise show above the glyph.
        Rect cell = {(index % TEXT_GLYPHS_PER_ROW) * face->cell_width,
                     (index / TEXT_GLYPHS_PER_ROW) * face->cell_height + 1, face->cell_width, face->line_height};
        blit(target, &face->picture, cell, pen - face->origin[index], y);
        pen += face->advance[index];
    }
    return pen;
}

i32 text_width(const TextFace *face, const char *utf8) {
    i32 widest = 0, line = 0;
    while (*utf8) {
        u32 codepoint = utf8_next(&utf8);
        if (codepoint == '\n') {
            line = 0;
            continue;
        }
        i32 index = drawn_glyph(face, codepoint);
        if (index >= 0) line += face->advance[index];
        // Updated per glyph, so the last line counts without a closing "\n".
        if (line > widest) widest = line;
    }
    return widest;
}
