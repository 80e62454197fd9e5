// Words drawn in software: the faces read from the glyph pictures of
// gfx/text_glyphs.h, and UTF-8 text blitted with the cards' exact blend.
#pragma once

#include "base/base_types.h"
#include "gfx/text_glyphs.h"

struct TextFace {
    Bitmap picture;    // white glyphs on transparent, 0xAARRGGBB
    i32 line_height;   // pixels of one line
    i32 cell_width;
    i32 cell_height;   // line_height + the metrics row
    i32 origin[TEXT_GLYPH_COUNT];  // from the cell's left edge
    i32 advance[TEXT_GLYPH_COUNT]; // 0 for a glyph the picture lacks
};

// Takes a loaded glyph picture for lines of line_height pixels; false, with
// *face untouched, when its size or its metrics row does not fit the layout.
bool text_face_from_picture(TextFace *face, const Bitmap *picture, i32 line_height);
// Draws the text with its first line's top-left corner at (x, y); "\n" starts
// a line below. A character the face lacks is drawn as "?". Returns the pen's
// x after the last line.
i32 text_draw(Bitmap *target, const TextFace *face, const char *utf8, i32 x, i32 y);
// Width in pixels of the widest line the text makes.
i32 text_width(const TextFace *face, const char *utf8);
// The next code point of UTF-8 text, moving *text past it; a byte that starts
// no valid sequence gives U+FFFD and moves by one.
u32 utf8_next(const char **text);
