// The card faces drawn from the fonts at any card size: a signed-distance
// rounded box for the edge, stb_truetype coverage for the index, pips, court
// letters and the joker. Every length is the 73 x 103 card's, scaled by the
// card's size, so at that size the drawing is exactly the tool's atlas.

#include "gfx/card_art.h"

// Some stb releases warn about their own unused helpers and loose comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
#pragma GCC diagnostic pop

#include <math.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Canvas.

ArtColour art_rgb(int r, int g, int b, int a) {
    return ArtColour{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

bool art_make_canvas(ArtCanvas *canvas, int width, int height, int left, int top) {
    size_t count = (size_t)width * height * 4;
    *canvas = ArtCanvas{width, height, left, top, (float *)calloc(count ? count : 1, sizeof(float)), false};
    return canvas->pixels != nullptr;
}

void art_free_canvas(ArtCanvas *canvas) {
    free(canvas->pixels);
    canvas->pixels = nullptr;
}

float art_clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void art_blend_pixel(ArtCanvas *canvas, int x, int y, ArtColour colour, float coverage) {
    x -= canvas->left;
    y -= canvas->top;
    if (x < 0 || y < 0 || x >= canvas->width || y >= canvas->height || coverage <= 0.0f) return;
    float alpha = colour.a * art_clamp01(coverage);
    float *p = &canvas->pixels[((size_t)y * canvas->width + x) * 4];
    float keep = 1.0f - alpha;
    p[0] = colour.r * alpha + p[0] * keep;
    p[1] = colour.g * alpha + p[1] * keep;
    p[2] = colour.b * alpha + p[2] * keep;
    p[3] = alpha + p[3] * keep;
}

static uint8_t to_byte(float v) {
    return (uint8_t)(art_clamp01(v) * 255.0f + 0.5f);
}

void art_canvas_bytes(const ArtCanvas *canvas, uint8_t *out, long stride) {
    for (int y = 0; y < canvas->height; y++) {
        const float *p = &canvas->pixels[(size_t)y * canvas->width * 4];
        uint8_t *row = out + y * stride;
        for (int x = 0; x < canvas->width; x++, p += 4, row += 4) {
            uint8_t alpha = to_byte(p[3]);
            for (int c = 0; c < 3; c++) row[c] = alpha ? to_byte(p[c] / p[3]) : 0;
            row[3] = alpha;
        }
    }
}

// ---------------------------------------------------------------------------
// Shapes, anti-aliased from a signed distance sampled at pixel centres.

// Negative inside the rounded box, positive outside, in pixels.
static float box_distance(const ArtBox &box, float px, float py) {
    float hw = (box.x1 - box.x0) * 0.5f, hh = (box.y1 - box.y0) * 0.5f;
    float qx = fabsf(px - (box.x0 + hw)) - (hw - box.radius);
    float qy = fabsf(py - (box.y0 + hh)) - (hh - box.radius);
    float ox = qx > 0.0f ? qx : 0.0f, oy = qy > 0.0f ? qy : 0.0f;
    float inside = qx > qy ? qx : qy;
    return sqrtf(ox * ox + oy * oy) + (inside < 0.0f ? inside : 0.0f) - box.radius;
}

ArtBox art_inset(ArtBox box, float by) {
    return ArtBox{box.x0 + by, box.y0 + by, box.x1 - by, box.y1 - by, box.radius > by ? box.radius - by : 0.0f};
}

void art_fill_box(ArtCanvas *canvas, const ArtBox &box, ArtColour colour) {
    for (int y = (int)floorf(box.y0); y < (int)ceilf(box.y1); y++)
        for (int x = (int)floorf(box.x0); x < (int)ceilf(box.x1); x++)
            art_blend_pixel(canvas, x, y, colour, 0.5f - box_distance(box, x + 0.5f, y + 0.5f));
}

void art_stroke_box(ArtCanvas *canvas, const ArtBox &box, float line_width, ArtColour colour) {
    float half = line_width * 0.5f;
    for (int y = (int)floorf(box.y0 - half); y < (int)ceilf(box.y1 + half); y++)
        for (int x = (int)floorf(box.x0 - half); x < (int)ceilf(box.x1 + half); x++)
            art_blend_pixel(canvas, x, y, colour, half + 0.5f - fabsf(box_distance(box, x + 0.5f, y + 0.5f)));
}

// ---------------------------------------------------------------------------
// Glyphs: stb_truetype coverage laid on the canvas as alpha.

int art_fonts_from_bytes(ArtFonts *fonts, const unsigned char *text, const unsigned char *symbols, int *missing) {
    if (!stbtt_InitFont(&fonts->text, text, 0)) return ART_FONTS_BAD_TEXT;
    if (!stbtt_InitFont(&fonts->symbols, symbols, 0)) return ART_FONTS_BAD_SYMBOLS;
    const int needed[] = {ART_CLUB_SYMBOL, ART_SPADE_SYMBOL, ART_HEART_SYMBOL, ART_DIAMOND_SYMBOL, ART_STAR_SYMBOL};
    for (int codepoint : needed)
        if (!stbtt_FindGlyphIndex(&fonts->symbols, codepoint)) {
            *missing = codepoint;
            return ART_FONTS_MISSING_GLYPH;
        }
    return ART_FONTS_OK;
}

float art_scale_for_cap_height(const stbtt_fontinfo &font, float cap_height) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&font, 'H', &x0, &y0, &x1, &y1);
    return cap_height / (float)(y1 - y0);
}

// Draws a glyph whose origin (baseline start) lies at (x, y). When rotated,
// the glyph is turned half a circle about the point (pivot_x, pivot_y).
static void draw_glyph_at(ArtCanvas *canvas, const stbtt_fontinfo &font, int codepoint, float scale, float x, float y,
                          ArtColour colour, bool rotated, float pivot_x, float pivot_y) {
    float fx = floorf(x), fy = floorf(y);
    float shift_x = x - fx, shift_y = y - fy;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&font, codepoint, scale, scale, shift_x, shift_y, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    unsigned char *coverage = (unsigned char *)malloc((size_t)w * h);
    if (!coverage) {
        canvas->short_of_memory = true;
        return;
    }
    stbtt_MakeCodepointBitmapSubpixel(&font, coverage, w, h, w, scale, scale, shift_x, shift_y, codepoint);
    int left = (int)fx + x0, top = (int)fy + y0;
    if (rotated) {
        left = (int)lroundf(2.0f * pivot_x) - left - w;
        top = (int)lroundf(2.0f * pivot_y) - top - h;
    }
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int src = rotated ? (h - 1 - j) * w + (w - 1 - i) : j * w + i;
            art_blend_pixel(canvas, left + i, top + j, colour, coverage[src] / 255.0f);
        }
    free(coverage);
}

static float glyph_advance(const stbtt_fontinfo &font, int codepoint, int next, float scale) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font, codepoint, &advance, &bearing);
    float kern = next ? (float)stbtt_GetCodepointKernAdvance(&font, codepoint, next) : 0.0f;
    return (advance + kern) * scale;
}

// Distance from a text's origin to the left edge of its first glyph's ink.
static float text_ink_left(const stbtt_fontinfo &font, const char *text, float scale) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font, text[0], &advance, &bearing);
    return bearing * scale;
}

// Width of a text's ink, from the left edge of its first glyph to the right edge of its last.
static float text_width(const stbtt_fontinfo &font, const char *text, float scale, float spacing) {
    float width = -text_ink_left(font, text, scale);
    for (const char *c = text; *c; c++) {
        if (c[1]) {
            width += glyph_advance(font, *c, c[1], scale) + spacing;
        } else {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBox(&font, *c, &x0, &y0, &x1, &y1);
            width += x1 * scale;
        }
    }
    return width;
}

// ASCII text on the given baseline whose ink starts at x; spacing is extra room between letters.
static void draw_text(ArtCanvas *canvas, const stbtt_fontinfo &font, const char *text, float scale, float spacing,
                      float x, float baseline, ArtColour colour) {
    x -= text_ink_left(font, text, scale);
    for (const char *c = text; *c; c++) {
        draw_glyph_at(canvas, font, *c, scale, x, baseline, colour, false, 0.0f, 0.0f);
        x += glyph_advance(font, *c, c[1], scale) + spacing;
    }
}

void art_draw_text_centred(ArtCanvas *canvas, const stbtt_fontinfo &font, const char *text, float scale,
                           float centre_x, float baseline, ArtColour colour) {
    draw_text(canvas, font, text, scale, 0.0f, centre_x - text_width(font, text, scale, 0.0f) * 0.5f, baseline,
              colour);
}

// A symbol's ink box, and the scale at which that box stands a given height.
struct Symbol {
    float scale, width;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // ink box in font units, y up
};

static Symbol measure_symbol(const stbtt_fontinfo &font, int codepoint, float height) {
    Symbol s;
    stbtt_GetCodepointBox(&font, codepoint, &s.x0, &s.y0, &s.x1, &s.y1);
    s.scale = height / (float)(s.y1 - s.y0);
    s.width = (s.x1 - s.x0) * s.scale;
    return s;
}

void art_draw_symbol(ArtCanvas *canvas, const stbtt_fontinfo &font, int codepoint, float height, float cx, float cy,
                     ArtColour colour, bool rotated) {
    Symbol s = measure_symbol(font, codepoint, height);
    float x = cx - (s.x0 + s.x1) * 0.5f * s.scale;
    float y = cy + (s.y0 + s.y1) * 0.5f * s.scale;
    draw_glyph_at(canvas, font, codepoint, s.scale, x, y, colour, rotated, cx, cy);
}

// ---------------------------------------------------------------------------
// The cards.

static const int JOKER_COLUMN = 13;
static const int SUIT_SYMBOLS[ART_ATLAS_ROWS] = {ART_CLUB_SYMBOL, ART_SPADE_SYMBOL, ART_HEART_SYMBOL,
                                                 ART_DIAMOND_SYMBOL};
static const char *const RANK_NAMES[ART_ATLAS_COLUMNS - 1] = {"A", "2", "3", "4", "5", "6", "7",
                                                              "8", "9", "10", "J", "Q", "K"};

// Where one card is drawn: its cell in the atlas, its size as scales of the
// 73 x 103 card's (x across, y down, size for glyphs and lines) and its suit's look.
struct CardPlace {
    float left, top;
    float width, height;
    float x, y, size;
    int suit_symbol;
    ArtColour ink;
    ArtColour tint; // pale background of the court and joker panels
};

static bool suit_is_red(int row) {
    return row >= 2;
}

// A pip of a number card: column 0..2 and height 0..6 in sixths of the pip area;
// pips in the lower half are drawn upside down.
struct Pip {
    int column, row6;
};

// The pips of a number card into `pips` (room for 10), returning their count.
static int pip_layout(int rank, Pip *pips) {
    const Pip top_bottom[] = {{1, 0}, {1, 6}};
    const Pip corners[] = {{0, 0}, {2, 0}, {0, 6}, {2, 6}};
    const Pip sides_middle[] = {{0, 3}, {2, 3}};
    const Pip sides_thirds[] = {{0, 2}, {2, 2}, {0, 4}, {2, 4}};
    const Pip middle = {1, 3}, upper = {1, 1}, lower = {1, 5};
    int count = 0;
    auto add = [&](const Pip *list, int n) {
        for (int i = 0; i < n; i++) pips[count++] = list[i];
    };
    switch (rank) {
    case 2: add(top_bottom, 2); break;
    case 3: add(top_bottom, 2); add(&middle, 1); break;
    case 4: add(corners, 4); break;
    case 5: add(corners, 4); add(&middle, 1); break;
    case 6: add(corners, 4); add(sides_middle, 2); break;
    case 7: add(corners, 4); add(sides_middle, 2); add(&upper, 1); break;
    case 8: add(corners, 4); add(sides_middle, 2); add(&upper, 1); add(&lower, 1); break;
    case 9: add(corners, 4); add(sides_thirds, 4); add(&middle, 1); break;
    case 10: add(corners, 4); add(sides_thirds, 4); add(&upper, 1); add(&lower, 1); break;
    }
    return count;
}

// The index in the top strip, which is all a covered card shows: the rank
// (or a star for the joker) and a small suit symbol beside it.
static void draw_corner_index(ArtCanvas *canvas, const ArtFonts &fonts, const CardPlace &card, int column) {
    const float baseline = card.top + 17.0f * card.y;
    const float cap = 13.0f * card.size;
    float x = card.left + 4.0f * card.x;
    if (column == JOKER_COLUMN) {
        const float star = 14.0f * card.size;
        float width = measure_symbol(fonts.symbols, ART_STAR_SYMBOL, star).width;
        art_draw_symbol(canvas, fonts.symbols, ART_STAR_SYMBOL, star, x + width * 0.5f, baseline - cap * 0.5f,
                        card.ink, false);
        x += width;
    } else {
        float scale = art_scale_for_cap_height(fonts.text, cap);
        const char *name = RANK_NAMES[column];
        float spacing = name[1] ? -1.0f * card.size : 0.0f; // "10" sits a little tighter
        draw_text(canvas, fonts.text, name, scale, spacing, x, baseline, card.ink);
        x += text_width(fonts.text, name, scale, spacing);
    }
    const float suit = 12.0f * card.size;
    float width = measure_symbol(fonts.symbols, card.suit_symbol, suit).width;
    art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, suit, x + 2.0f * card.x + width * 0.5f,
                    baseline - cap * 0.5f, card.ink, false);
}

static void draw_pips(ArtCanvas *canvas, const ArtFonts &fonts, const CardPlace &card, int rank) {
    const float column_x[3] = {19.0f * card.x, 36.5f * card.x, 54.0f * card.x};
    const float top = 38.0f * card.y, bottom = 91.0f * card.y;
    float pip_height = (rank >= 9 ? 12.5f : 14.0f) * card.size;
    Pip pips[10];
    int count = pip_layout(rank, pips);
    for (int i = 0; i < count; i++) {
        const Pip &pip = pips[i];
        float cx = card.left + column_x[pip.column];
        float cy = card.top + top + (bottom - top) * pip.row6 / 6.0f;
        art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, pip_height, cx, cy, card.ink, pip.row6 > 3);
    }
}

// The framed panel behind the court cards and the joker.
static void draw_panel(ArtCanvas *canvas, const CardPlace &card) {
    ArtBox panel{card.left + 9.0f * card.x, card.top + 28.0f * card.y, card.left + card.width - 9.0f * card.x,
                 card.top + card.height - 7.0f * card.y, 4.0f * card.size};
    art_fill_box(canvas, panel, card.tint);
    art_stroke_box(canvas, panel, 1.5f * card.size, card.ink);
}

// Jack, Queen and King: a framed panel with the big letter between a suit
// symbol in its top-left corner and one turned over in its bottom-right.
static void draw_court(ArtCanvas *canvas, const ArtFonts &fonts, const CardPlace &card, int column) {
    draw_panel(canvas, card);
    const float cap = 26.0f * card.size;
    art_draw_text_centred(canvas, fonts.text, RANK_NAMES[column], art_scale_for_cap_height(fonts.text, cap),
                          card.left + card.width * 0.5f, card.top + 60.0f * card.y + cap * 0.5f, card.ink);
    art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, 11.0f * card.size, card.left + 17.0f * card.x,
                    card.top + 36.5f * card.y, card.ink, false);
    art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, 11.0f * card.size, card.left + card.width - 17.0f * card.x,
                    card.top + card.height - 15.5f * card.y, card.ink, true);
}

// The joker: "JOKER" written down the panel's left side beside a big star over the suit.
static void draw_joker(ArtCanvas *canvas, const ArtFonts &fonts, const CardPlace &card) {
    draw_panel(canvas, card);
    float scale = art_scale_for_cap_height(fonts.text, 9.0f * card.size);
    const char letters[] = "JOKER";
    for (int i = 0; letters[i]; i++) {
        char letter[2] = {letters[i], 0};
        art_draw_text_centred(canvas, fonts.text, letter, scale, card.left + 17.5f * card.x,
                              card.top + 42.0f * card.y + i * 12.5f * card.y, card.ink);
    }
    float cx = card.left + 42.0f * card.x;
    art_draw_symbol(canvas, fonts.symbols, ART_STAR_SYMBOL, 30.0f * card.size, cx, card.top + 52.0f * card.y,
                    card.ink, false);
    art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, 14.0f * card.size, cx, card.top + 82.0f * card.y,
                    card.ink, false);
}

static void draw_card(ArtCanvas *canvas, const ArtFonts &fonts, int column, int row, int card_width,
                      int card_height) {
    bool red = suit_is_red(row);
    float x = (float)card_width / ART_CARD_WIDTH, y = (float)card_height / ART_CARD_HEIGHT;
    CardPlace card{(float)(column * card_width),
                   (float)(row * card_height),
                   (float)card_width,
                   (float)card_height,
                   x,
                   y,
                   x < y ? x : y,
                   SUIT_SYMBOLS[row],
                   red ? art_rgb(200, 20, 32) : art_rgb(22, 22, 30),
                   red ? art_rgb(253, 230, 228) : art_rgb(228, 234, 246)};
    ArtBox outline{card.left, card.top, card.left + card.width, card.top + card.height, 6.0f * card.size};
    art_fill_box(canvas, outline, art_rgb(48, 48, 56));
    art_fill_box(canvas, art_inset(outline, 1.0f * card.size), art_rgb(255, 255, 255));
    draw_corner_index(canvas, fonts, card, column);
    int rank = column + 1;
    if (column == JOKER_COLUMN) {
        draw_joker(canvas, fonts, card);
    } else if (rank > 10) {
        draw_court(canvas, fonts, card, column);
    } else if (rank == 1) {
        art_draw_symbol(canvas, fonts.symbols, card.suit_symbol, 38.0f * card.size, card.left + card.width * 0.5f,
                        card.top + 62.0f * card.y, card.ink, false);
    } else {
        draw_pips(canvas, fonts, card, rank);
    }
}

bool art_draw_card_atlas(const ArtFonts *fonts, int card_width, int card_height, uint8_t *rgba) {
    // One card's canvas at a time: a 4K atlas of floats would take hundreds of megabytes.
    ArtCanvas canvas;
    if (!art_make_canvas(&canvas, card_width, card_height)) return false;
    long stride = (long)card_width * ART_ATLAS_COLUMNS * 4;
    bool ok = true;
    for (int row = 0; row < ART_ATLAS_ROWS && ok; row++)
        for (int column = 0; column < ART_ATLAS_COLUMNS && ok; column++) {
            memset(canvas.pixels, 0, (size_t)card_width * card_height * 4 * sizeof(float));
            canvas.left = column * card_width;
            canvas.top = row * card_height;
            draw_card(&canvas, *fonts, column, row, card_width, card_height);
            ok = !canvas.short_of_memory;
            art_canvas_bytes(&canvas, rgba + (long)row * card_height * stride + (long)column * card_width * 4, stride);
        }
    art_free_canvas(&canvas);
    return ok;
}
