// Drawing the card faces from the two DejaVu fonts at any card size, and the
// canvas, shapes and glyphs they are drawn with. The picture tool draws the
// atlas it writes with this code, and the game the faces for a fitted card
// size, so both are the same drawing. Plain C and stb_truetype only, for the
// tool is built without the game's base library.
#pragma once

#include <stdint.h>

#include "stb_truetype.h"

// The atlas: 14 columns (Ace to King, Joker) by 4 rows (clubs, spades, hearts, diamonds).
enum : int {
    ART_CARD_WIDTH = 73, // the size the tool's atlas is drawn at
    ART_CARD_HEIGHT = 103,
    ART_ATLAS_COLUMNS = 14,
    ART_ATLAS_ROWS = 4,
};

enum : int {
    ART_CLUB_SYMBOL = 0x2663,
    ART_SPADE_SYMBOL = 0x2660,
    ART_HEART_SYMBOL = 0x2665,
    ART_DIAMOND_SYMBOL = 0x2666,
    ART_STAR_SYMBOL = 0x2605,
};

struct ArtColour {
    float r, g, b, a; // straight alpha, 0..1
};

// Premultiplied float RGBA, so that layers compose with a plain "over". The
// canvas covers the pixels from (left, top) of a larger picture; coordinates
// are that picture's, and what falls outside the canvas is dropped.
struct ArtCanvas {
    int width, height;
    int left, top;
    float *pixels; // r, g, b, a premultiplied, rows top-down
    bool short_of_memory; // a glyph could not be drawn
};

// A rounded box.
struct ArtBox {
    float x0, y0, x1, y1, radius;
};

// The fonts, read by stb_truetype from bytes the caller keeps.
struct ArtFonts {
    stbtt_fontinfo text;    // DejaVuSans-Bold: ranks and words
    stbtt_fontinfo symbols; // DejaVuSans: suits and the star
};

enum : int {
    ART_FONTS_OK = 0,
    ART_FONTS_BAD_TEXT = 1,       // the text font's bytes are not a font
    ART_FONTS_BAD_SYMBOLS = 2,    // the symbol font's bytes are not a font
    ART_FONTS_MISSING_GLYPH = 3,  // the symbol font lacks a suit or the star
};

// Sets up fonts from the two fonts' bytes; on ART_FONTS_MISSING_GLYPH,
// *missing names the codepoint.
int art_fonts_from_bytes(ArtFonts *fonts, const unsigned char *text, const unsigned char *symbols, int *missing);

ArtColour art_rgb(int r, int g, int b, int a = 255);
float art_clamp01(float v);
// A transparent canvas; false, pixels null, when memory is short.
bool art_make_canvas(ArtCanvas *canvas, int width, int height, int left = 0, int top = 0);
void art_free_canvas(ArtCanvas *canvas);
// Lays colour over pixel (x, y) with the given coverage.
void art_blend_pixel(ArtCanvas *canvas, int x, int y, ArtColour colour, float coverage);
// Straight 8-bit RGBA (fully transparent pixels get colour 0) into rows of
// `stride` bytes.
void art_canvas_bytes(const ArtCanvas *canvas, uint8_t *out, long stride);

ArtBox art_inset(ArtBox box, float by);
void art_fill_box(ArtCanvas *canvas, const ArtBox &box, ArtColour colour);
// A line of the given width centred on the box's edge.
void art_stroke_box(ArtCanvas *canvas, const ArtBox &box, float line_width, ArtColour colour);

// Scale at which capital letters of the font stand cap_height pixels tall.
float art_scale_for_cap_height(const stbtt_fontinfo &font, float cap_height);
void art_draw_text_centred(ArtCanvas *canvas, const stbtt_fontinfo &font, const char *text, float scale,
                           float centre_x, float baseline, ArtColour colour);
// A symbol with its ink box height pixels tall centred on (cx, cy), turned
// half a circle when rotated.
void art_draw_symbol(ArtCanvas *canvas, const stbtt_fontinfo &font, int codepoint, float height, float cx, float cy,
                     ArtColour colour, bool rotated);

// The atlas with cards of card_width x card_height, as straight RGBA bytes
// (ART_ATLAS_COLUMNS * card_width * 4 a row); false when memory is short.
bool art_draw_card_atlas(const ArtFonts *fonts, int card_width, int card_height, uint8_t *rgba);
