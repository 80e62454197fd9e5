// Panels over the board: a translucent box with lines of text, and the help,
// statistics and new-deal panels drawn with it.
#pragma once

#include "base/base_types.h"
#include "gfx/text.h"

// One line of a panel, built up piece by piece; text past its room is cut.
struct PanelLine {
    char text[160];
    i32 length;
};

void line_append(PanelLine *line, const char *text);
void line_append_number(PanelLine *line, u64 value);

// The face whose lines are line_height pixels high, or the largest smaller
// one (the smallest when none is smaller); the glyph pictures are read beside
// the program at the first call. Null without them: panels then have no words.
const TextFace *text_face_for(i32 line_height);
// A translucent box centred on the client area with the lines in it, at the
// given line height or smaller ones until the box fits the client area.
void draw_text_panel(Bitmap *target, const PanelLine *lines, i32 count, i32 line_height);
// One line in a translucent box, centred across near the bottom of the client area.
void draw_text_strip(Bitmap *target, const char *text);
// Draws the panel of open_overlay, if any.
void draw_open_panel(Bitmap *target);
