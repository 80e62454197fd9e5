// make_art: draws the game's four pictures (card atlas, felt tile, empty-slot
// marker, win panel) and writes them as PNG files under one output folder,
// the window icon (a card, at the usual icon sizes) as one ICO file, and the
// text layer's glyph pictures (tools/make_glyphs.cpp).
// With --desktop it writes the icon as the desktops want it instead: the
// Windows program's icon resource and the PNG files of the hicolor theme.
// Everything is drawn by this code; the only inputs are two DejaVu fonts, and
// the output is the same bytes on every run.

// Some stb releases warn about their own unused helpers and loose comparisons.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_truetype.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "make_glyphs.h"

// ---------------------------------------------------------------------------
// Canvas: premultiplied float RGBA, so that layers compose with a plain "over".

struct Colour {
    float r, g, b, a; // straight alpha, 0..1
};

struct Canvas {
    int width, height;
    std::vector<float> pixels; // r, g, b, a premultiplied, rows top-down
};

static Colour rgb(int r, int g, int b, int a = 255) {
    return Colour{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

static Canvas make_canvas(int width, int height) {
    return Canvas{width, height, std::vector<float>((size_t)width * height * 4, 0.0f)};
}

static float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Lays colour over pixel (x, y) with the given coverage; outside pixels are ignored.
static void blend_pixel(Canvas *canvas, int x, int y, Colour colour, float coverage) {
    if (x < 0 || y < 0 || x >= canvas->width || y >= canvas->height || coverage <= 0.0f) return;
    float alpha = colour.a * clamp01(coverage);
    float *p = &canvas->pixels[((size_t)y * canvas->width + x) * 4];
    float keep = 1.0f - alpha;
    p[0] = colour.r * alpha + p[0] * keep;
    p[1] = colour.g * alpha + p[1] * keep;
    p[2] = colour.b * alpha + p[2] * keep;
    p[3] = alpha + p[3] * keep;
}

static uint8_t to_byte(float v) {
    return (uint8_t)(clamp01(v) * 255.0f + 0.5f);
}

// Straight 8-bit RGBA, rows top-down; fully transparent pixels get colour 0.
static std::vector<uint8_t> canvas_bytes(const Canvas &canvas) {
    std::vector<uint8_t> bytes((size_t)canvas.width * canvas.height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const float *p = &canvas.pixels[i];
        uint8_t alpha = to_byte(p[3]);
        for (int c = 0; c < 3; c++) bytes[i + c] = alpha ? to_byte(p[c] / p[3]) : 0;
        bytes[i + 3] = alpha;
    }
    return bytes;
}

// Writes the canvas as a PNG.
static bool write_canvas(const Canvas &canvas, const std::string &path) {
    std::vector<uint8_t> bytes = canvas_bytes(canvas);
    if (!stbi_write_png(path.c_str(), canvas.width, canvas.height, 4, bytes.data(), canvas.width * 4)) {
        fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shapes, anti-aliased from a signed distance sampled at pixel centres.

struct Box {
    float x0, y0, x1, y1, radius;
};

// Negative inside the rounded box, positive outside, in pixels.
static float box_distance(const Box &box, float px, float py) {
    float hw = (box.x1 - box.x0) * 0.5f, hh = (box.y1 - box.y0) * 0.5f;
    float qx = fabsf(px - (box.x0 + hw)) - (hw - box.radius);
    float qy = fabsf(py - (box.y0 + hh)) - (hh - box.radius);
    float ox = qx > 0.0f ? qx : 0.0f, oy = qy > 0.0f ? qy : 0.0f;
    float inside = qx > qy ? qx : qy;
    return sqrtf(ox * ox + oy * oy) + (inside < 0.0f ? inside : 0.0f) - box.radius;
}

static Box inset(Box box, float by) {
    return Box{box.x0 + by, box.y0 + by, box.x1 - by, box.y1 - by, box.radius > by ? box.radius - by : 0.0f};
}

static void fill_box(Canvas *canvas, const Box &box, Colour colour) {
    for (int y = (int)floorf(box.y0); y < (int)ceilf(box.y1); y++)
        for (int x = (int)floorf(box.x0); x < (int)ceilf(box.x1); x++)
            blend_pixel(canvas, x, y, colour, 0.5f - box_distance(box, x + 0.5f, y + 0.5f));
}

// A line of the given width centred on the box's edge.
static void stroke_box(Canvas *canvas, const Box &box, float line_width, Colour colour) {
    float half = line_width * 0.5f;
    for (int y = (int)floorf(box.y0 - half); y < (int)ceilf(box.y1 + half); y++)
        for (int x = (int)floorf(box.x0 - half); x < (int)ceilf(box.x1 + half); x++)
            blend_pixel(canvas, x, y, colour, half + 0.5f - fabsf(box_distance(box, x + 0.5f, y + 0.5f)));
}

// ---------------------------------------------------------------------------
// Glyphs: stb_truetype coverage laid on the canvas as alpha.

struct Font {
    std::vector<unsigned char> data;
    stbtt_fontinfo info;
};

static bool load_font(Font *font, const char *path) {
    FILE *file = fopen(path, "rb");
    if (file) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) font->data.insert(font->data.end(), chunk, chunk + got);
        fclose(file);
    }
    if (font->data.empty() || !stbtt_InitFont(&font->info, font->data.data(), 0)) {
        fprintf(stderr, "make_art: cannot read font %s\n", path);
        return false;
    }
    return true;
}

static bool font_has(const Font &font, int codepoint, const char *path) {
    if (stbtt_FindGlyphIndex(&font.info, codepoint)) return true;
    fprintf(stderr, "make_art: font %s has no glyph U+%04X\n", path, codepoint);
    return false;
}

// Scale at which capital letters of the font stand cap_height pixels tall.
static float scale_for_cap_height(const Font &font, float cap_height) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBox(&font.info, 'H', &x0, &y0, &x1, &y1);
    return cap_height / (float)(y1 - y0);
}

// Draws a glyph whose origin (baseline start) lies at (x, y). When rotated,
// the glyph is turned half a circle about the point (pivot_x, pivot_y).
static void draw_glyph_at(Canvas *canvas, const Font &font, int codepoint, float scale, float x, float y,
                          Colour colour, bool rotated, float pivot_x, float pivot_y) {
    float fx = floorf(x), fy = floorf(y);
    float shift_x = x - fx, shift_y = y - fy;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&font.info, codepoint, scale, scale, shift_x, shift_y, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> coverage((size_t)w * h);
    stbtt_MakeCodepointBitmapSubpixel(&font.info, coverage.data(), w, h, w, scale, scale, shift_x, shift_y, codepoint);
    int left = (int)fx + x0, top = (int)fy + y0;
    if (rotated) {
        left = (int)lroundf(2.0f * pivot_x) - left - w;
        top = (int)lroundf(2.0f * pivot_y) - top - h;
    }
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int src = rotated ? (h - 1 - j) * w + (w - 1 - i) : j * w + i;
            blend_pixel(canvas, left + i, top + j, colour, coverage[src] / 255.0f);
        }
}

static float glyph_advance(const Font &font, int codepoint, int next, float scale) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font.info, codepoint, &advance, &bearing);
    float kern = next ? (float)stbtt_GetCodepointKernAdvance(&font.info, codepoint, next) : 0.0f;
    return (advance + kern) * scale;
}

// Distance from a text's origin to the left edge of its first glyph's ink.
static float text_ink_left(const Font &font, const char *text, float scale) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&font.info, text[0], &advance, &bearing);
    return bearing * scale;
}

// Width of a text's ink, from the left edge of its first glyph to the right edge of its last.
static float text_width(const Font &font, const char *text, float scale, float spacing) {
    float width = -text_ink_left(font, text, scale);
    for (const char *c = text; *c; c++) {
        if (c[1]) {
            width += glyph_advance(font, *c, c[1], scale) + spacing;
        } else {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBox(&font.info, *c, &x0, &y0, &x1, &y1);
            width += x1 * scale;
        }
    }
    return width;
}

// ASCII text on the given baseline whose ink starts at x; spacing is extra room between letters.
static void draw_text(Canvas *canvas, const Font &font, const char *text, float scale, float spacing, float x,
                      float baseline, Colour colour) {
    x -= text_ink_left(font, text, scale);
    for (const char *c = text; *c; c++) {
        draw_glyph_at(canvas, font, *c, scale, x, baseline, colour, false, 0.0f, 0.0f);
        x += glyph_advance(font, *c, c[1], scale) + spacing;
    }
}

static void draw_text_centred(Canvas *canvas, const Font &font, const char *text, float scale, float centre_x,
                              float baseline, Colour colour) {
    draw_text(canvas, font, text, scale, 0.0f, centre_x - text_width(font, text, scale, 0.0f) * 0.5f, baseline,
              colour);
}

// A symbol's ink box, and the scale at which that box stands a given height.
struct Symbol {
    float scale, width;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // ink box in font units, y up
};

static Symbol measure_symbol(const Font &font, int codepoint, float height) {
    Symbol s;
    stbtt_GetCodepointBox(&font.info, codepoint, &s.x0, &s.y0, &s.x1, &s.y1);
    s.scale = height / (float)(s.y1 - s.y0);
    s.width = (s.x1 - s.x0) * s.scale;
    return s;
}

// Draws a symbol with its ink box height pixels tall and centred on (cx, cy).
static void draw_symbol(Canvas *canvas, const Font &font, int codepoint, float height, float cx, float cy,
                        Colour colour, bool rotated) {
    Symbol s = measure_symbol(font, codepoint, height);
    float x = cx - (s.x0 + s.x1) * 0.5f * s.scale;
    float y = cy + (s.y0 + s.y1) * 0.5f * s.scale;
    draw_glyph_at(canvas, font, codepoint, s.scale, x, y, colour, rotated, cx, cy);
}

// ---------------------------------------------------------------------------
// The card atlas.

const int CARD_WIDTH = 73;
const int CARD_HEIGHT = 103;
const int ATLAS_COLUMNS = 14; // Ace, 2..10, Jack, Queen, King, Joker
const int ATLAS_ROWS = 4;     // clubs, spades, hearts, diamonds
const int JOKER_COLUMN = 13;

const int CLUB_SYMBOL = 0x2663;
const int SPADE_SYMBOL = 0x2660;
const int HEART_SYMBOL = 0x2665;
const int DIAMOND_SYMBOL = 0x2666;
const int STAR_SYMBOL = 0x2605;

const int SUIT_SYMBOLS[ATLAS_ROWS] = {CLUB_SYMBOL, SPADE_SYMBOL, HEART_SYMBOL, DIAMOND_SYMBOL};
const char *const RANK_NAMES[ATLAS_COLUMNS - 1] = {"A", "2", "3", "4", "5", "6", "7",
                                                   "8", "9", "10", "J", "Q", "K"};

struct Fonts {
    Font text;    // bold, for ranks and words
    Font symbols; // regular, for suits and the star
};

// Where one card is drawn: its cell in the atlas and its suit's look.
struct CardPlace {
    float left, top;
    int suit_symbol;
    Colour ink;
    Colour tint; // pale background of the court and joker panels
};

static bool suit_is_red(int row) {
    return row >= 2;
}

// A pip of a number card: column 0..2 and height 0..6 in sixths of the pip area;
// pips in the lower half are drawn upside down.
struct Pip {
    int column, row6;
};

static std::vector<Pip> pip_layout(int rank) {
    const Pip top_bottom[] = {{1, 0}, {1, 6}};
    const Pip corners[] = {{0, 0}, {2, 0}, {0, 6}, {2, 6}};
    const Pip sides_middle[] = {{0, 3}, {2, 3}};
    const Pip sides_thirds[] = {{0, 2}, {2, 2}, {0, 4}, {2, 4}};
    std::vector<Pip> pips;
    auto add = [&pips](const Pip *list, int count) { pips.insert(pips.end(), list, list + count); };
    switch (rank) {
    case 2: add(top_bottom, 2); break;
    case 3: add(top_bottom, 2); pips.push_back({1, 3}); break;
    case 4: add(corners, 4); break;
    case 5: add(corners, 4); pips.push_back({1, 3}); break;
    case 6: add(corners, 4); add(sides_middle, 2); break;
    case 7: add(corners, 4); add(sides_middle, 2); pips.push_back({1, 1}); break;
    case 8: add(corners, 4); add(sides_middle, 2); pips.push_back({1, 1}); pips.push_back({1, 5}); break;
    case 9: add(corners, 4); add(sides_thirds, 4); pips.push_back({1, 3}); break;
    case 10: add(corners, 4); add(sides_thirds, 4); pips.push_back({1, 1}); pips.push_back({1, 5}); break;
    }
    return pips;
}

// The index in the top strip, which is all a covered card shows: the rank
// (or a star for the joker) and a small suit symbol beside it.
static void draw_corner_index(Canvas *canvas, const Fonts &fonts, const CardPlace &card, int column) {
    const float baseline = card.top + 17.0f;
    const float cap = 13.0f;
    float x = card.left + 4.0f;
    if (column == JOKER_COLUMN) {
        const float star = 14.0f;
        float width = measure_symbol(fonts.symbols, STAR_SYMBOL, star).width;
        draw_symbol(canvas, fonts.symbols, STAR_SYMBOL, star, x + width * 0.5f, baseline - cap * 0.5f, card.ink,
                    false);
        x += width;
    } else {
        float scale = scale_for_cap_height(fonts.text, cap);
        const char *name = RANK_NAMES[column];
        float spacing = name[1] ? -1.0f : 0.0f; // "10" sits a little tighter
        draw_text(canvas, fonts.text, name, scale, spacing, x, baseline, card.ink);
        x += text_width(fonts.text, name, scale, spacing);
    }
    const float suit = 12.0f;
    float width = measure_symbol(fonts.symbols, card.suit_symbol, suit).width;
    draw_symbol(canvas, fonts.symbols, card.suit_symbol, suit, x + 2.0f + width * 0.5f, baseline - cap * 0.5f,
                card.ink, false);
}

static void draw_pips(Canvas *canvas, const Fonts &fonts, const CardPlace &card, int rank) {
    const float column_x[3] = {19.0f, 36.5f, 54.0f};
    const float top = 38.0f, bottom = 91.0f;
    float pip_height = rank >= 9 ? 12.5f : 14.0f;
    for (const Pip &pip : pip_layout(rank)) {
        float cx = card.left + column_x[pip.column];
        float cy = card.top + top + (bottom - top) * pip.row6 / 6.0f;
        draw_symbol(canvas, fonts.symbols, card.suit_symbol, pip_height, cx, cy, card.ink, pip.row6 > 3);
    }
}

// The framed panel behind the court cards and the joker.
static void draw_panel(Canvas *canvas, const CardPlace &card) {
    Box panel{card.left + 9.0f, card.top + 28.0f, card.left + CARD_WIDTH - 9.0f, card.top + CARD_HEIGHT - 7.0f,
              4.0f};
    fill_box(canvas, panel, card.tint);
    stroke_box(canvas, panel, 1.5f, card.ink);
}

// Jack, Queen and King: a framed panel with the big letter between a suit
// symbol in its top-left corner and one turned over in its bottom-right.
static void draw_court(Canvas *canvas, const Fonts &fonts, const CardPlace &card, int column) {
    draw_panel(canvas, card);
    const float cap = 26.0f;
    draw_text_centred(canvas, fonts.text, RANK_NAMES[column], scale_for_cap_height(fonts.text, cap),
                      card.left + CARD_WIDTH * 0.5f, card.top + 60.0f + cap * 0.5f, card.ink);
    draw_symbol(canvas, fonts.symbols, card.suit_symbol, 11.0f, card.left + 17.0f, card.top + 36.5f, card.ink, false);
    draw_symbol(canvas, fonts.symbols, card.suit_symbol, 11.0f, card.left + CARD_WIDTH - 17.0f,
                card.top + CARD_HEIGHT - 15.5f, card.ink, true);
}

// The joker: "JOKER" written down the panel's left side beside a big star over the suit.
static void draw_joker(Canvas *canvas, const Fonts &fonts, const CardPlace &card) {
    draw_panel(canvas, card);
    float scale = scale_for_cap_height(fonts.text, 9.0f);
    const char letters[] = "JOKER";
    for (int i = 0; letters[i]; i++) {
        char letter[2] = {letters[i], 0};
        draw_text_centred(canvas, fonts.text, letter, scale, card.left + 17.5f, card.top + 42.0f + i * 12.5f,
                          card.ink);
    }
    float cx = card.left + 42.0f;
    draw_symbol(canvas, fonts.symbols, STAR_SYMBOL, 30.0f, cx, card.top + 52.0f, card.ink, false);
    draw_symbol(canvas, fonts.symbols, card.suit_symbol, 14.0f, cx, card.top + 82.0f, card.ink, false);
}

static void draw_card(Canvas *canvas, const Fonts &fonts, int column, int row) {
    bool red = suit_is_red(row);
    CardPlace card{(float)(column * CARD_WIDTH), (float)(row * CARD_HEIGHT), SUIT_SYMBOLS[row],
                   red ? rgb(200, 20, 32) : rgb(22, 22, 30), red ? rgb(253, 230, 228) : rgb(228, 234, 246)};
    Box outline{card.left, card.top, card.left + CARD_WIDTH, card.top + CARD_HEIGHT, 6.0f};
    fill_box(canvas, outline, rgb(48, 48, 56));
    fill_box(canvas, inset(outline, 1.0f), rgb(255, 255, 255));
    draw_corner_index(canvas, fonts, card, column);
    int rank = column + 1;
    if (column == JOKER_COLUMN) {
        draw_joker(canvas, fonts, card);
    } else if (rank > 10) {
        draw_court(canvas, fonts, card, column);
    } else if (rank == 1) {
        draw_symbol(canvas, fonts.symbols, card.suit_symbol, 38.0f, card.left + CARD_WIDTH * 0.5f, card.top + 62.0f,
                    card.ink, false);
    } else {
        draw_pips(canvas, fonts, card, rank);
    }
}

static Canvas draw_card_atlas(const Fonts &fonts) {
    Canvas atlas = make_canvas(CARD_WIDTH * ATLAS_COLUMNS, CARD_HEIGHT * ATLAS_ROWS);
    for (int row = 0; row < ATLAS_ROWS; row++)
        for (int column = 0; column < ATLAS_COLUMNS; column++) draw_card(&atlas, fonts, column, row);
    return atlas;
}

// ---------------------------------------------------------------------------
// The felt tile: dark green with soft blotches and short fibres, all of them
// wrapping around the edges so that copies side by side show no seam.

const int TILE_SIZE = 128;

// A fixed integer hash: the noise is the same on every run.
static uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [-1, 1].
static float hash_signed(uint32_t x, uint32_t y, uint32_t seed) {
    return (hash3(x, y, seed) >> 8) / (float)(1u << 23) - 1.0f;
}

// Smooth value noise whose lattice of cells repeats across the tile.
static float tiled_value_noise(float x, float y, int cells, uint32_t seed) {
    float cell = (float)TILE_SIZE / cells;
    float gx = x / cell, gy = y / cell;
    int ix = (int)floorf(gx), iy = (int)floorf(gy);
    float fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    auto corner = [&](int dx, int dy) {
        return hash_signed((uint32_t)((ix + dx) % cells), (uint32_t)((iy + dy) % cells), seed);
    };
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

static int wrap(int v) {
    return ((v % TILE_SIZE) + TILE_SIZE) % TILE_SIZE;
}

// Adds strength at a point, spread bilinearly over the four pixels around it.
static void splat(std::vector<float> *field, float x, float y, float strength) {
    int ix = (int)floorf(x), iy = (int)floorf(y);
    float fx = x - ix, fy = y - iy;
    (*field)[wrap(iy) * TILE_SIZE + wrap(ix)] += strength * (1 - fx) * (1 - fy);
    (*field)[wrap(iy) * TILE_SIZE + wrap(ix + 1)] += strength * fx * (1 - fy);
    (*field)[wrap(iy + 1) * TILE_SIZE + wrap(ix)] += strength * (1 - fx) * fy;
    (*field)[wrap(iy + 1) * TILE_SIZE + wrap(ix + 1)] += strength * fx * fy;
}

static Canvas draw_felt_tile() {
    const uint32_t seed = 0x7a51u;
    std::vector<float> fibres((size_t)TILE_SIZE * TILE_SIZE, 0.0f);
    const int fibre_count = 420;
    for (int k = 0; k < fibre_count; k++) {
        float x = (hash3(k, 1, seed) % (TILE_SIZE * 16)) / 16.0f;
        float y = (hash3(k, 2, seed) % (TILE_SIZE * 16)) / 16.0f;
        float angle = (hash3(k, 3, seed) % 3600) * (3.14159265f / 1800.0f);
        float length = 3.0f + (hash3(k, 4, seed) % 70) / 10.0f;
        float strength = 0.010f * hash_signed(k, 5, seed);
        for (float t = 0.0f; t <= length; t += 0.5f)
            splat(&fibres, x + cosf(angle) * t, y + sinf(angle) * t, strength);
    }
    Canvas tile = make_canvas(TILE_SIZE, TILE_SIZE);
    const Colour felt = rgb(22, 86, 48);
    for (int y = 0; y < TILE_SIZE; y++)
        for (int x = 0; x < TILE_SIZE; x++) {
            float shade = 1.0f + 0.03f * tiled_value_noise(x + 0.5f, y + 0.5f, 4, seed + 1) +
                          0.035f * tiled_value_noise(x + 0.5f, y + 0.5f, 8, seed + 2) +
                          0.03f * tiled_value_noise(x + 0.5f, y + 0.5f, 32, seed + 3) +
                          0.03f * hash_signed(x, y, seed + 4);
            float lift = fibres[y * TILE_SIZE + x];
            Colour c{clamp01(felt.r * shade + lift), clamp01(felt.g * shade + lift * 1.3f),
                     clamp01(felt.b * shade + lift), 1.0f};
            blend_pixel(&tile, x, y, c, 1.0f);
        }
    return tile;
}

// ---------------------------------------------------------------------------
// The empty-slot marker and the win panel.

static Canvas draw_slot_marker() {
    Canvas marker = make_canvas(CARD_WIDTH, CARD_HEIGHT);
    Box edge{1.5f, 1.5f, CARD_WIDTH - 1.5f, CARD_HEIGHT - 1.5f, 6.0f};
    stroke_box(&marker, edge, 2.0f, rgb(235, 245, 235, 110));
    return marker;
}

static Canvas draw_win_panel(const Fonts &fonts) {
    const int width = 420, height = 200;
    Canvas panel = make_canvas(width, height);
    Box frame{0.0f, 0.0f, (float)width, (float)height, 18.0f};
    fill_box(&panel, frame, rgb(10, 22, 16, 235));
    stroke_box(&panel, inset(frame, 5.0f), 2.0f, rgb(214, 182, 92, 220));
    draw_text_centred(&panel, fonts.text, "You won", scale_for_cap_height(fonts.text, 46.0f), width * 0.5f, 102.0f,
                      rgb(246, 216, 120));
    draw_text_centred(&panel, fonts.text, "Press R for a new deal", scale_for_cap_height(fonts.text, 15.0f),
                      width * 0.5f, 150.0f, rgb(214, 222, 216));
    return panel;
}

// ---------------------------------------------------------------------------
// The window icon: one card, the ace of spades, standing in a square.

// The window's icon beside the program; the Windows program's resource, whose
// largest size is written as PNG, as Windows does; the hicolor theme's sizes.
const std::vector<int> ICON_SIZES = {16, 24, 32, 48, 64, 128};
const std::vector<int> PROGRAM_ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 256};
const std::vector<int> THEME_ICON_SIZES = {16, 24, 32, 48, 64, 128, 256};

static Canvas draw_icon(const Fonts &fonts, int size) {
    Canvas icon = make_canvas(size, size);
    float height = size * 0.94f, width = height * CARD_WIDTH / CARD_HEIGHT;
    float left = (size - width) * 0.5f, top = (size - height) * 0.5f;
    float border = size < 48 ? 1.0f : size / 48.0f;
    Box card{left, top, left + width, top + height, height * 6.0f / CARD_HEIGHT};
    fill_box(&icon, card, rgb(48, 48, 56));
    fill_box(&icon, inset(card, border), rgb(255, 255, 255));
    draw_symbol(&icon, fonts.symbols, SPADE_SYMBOL, height * 0.5f, size * 0.5f, size * 0.5f, rgb(22, 22, 30), false);
    return icon;
}

static void put_u16(std::vector<uint8_t> *out, unsigned value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

static void put_u32(std::vector<uint8_t> *out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out->push_back((uint8_t)(value >> shift));
}

static void put_png_bytes(void *context, void *data, int size) {
    std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
    out->insert(out->end(), (uint8_t *)data, (uint8_t *)data + size);
}

// One ICO file holding every size: the icon directory, then per image either
// a PNG file (sizes of 256 and more) or, uncompressed, a bitmap header, the
// BGRA rows bottom-up and the 1-bit mask (set where the icon is fully
// transparent).
static bool write_icon(const Fonts &fonts, const std::vector<int> &sizes, const std::string &path) {
    const int count = (int)sizes.size();
    std::vector<uint8_t> images, file;
    put_u16(&file, 0);
    put_u16(&file, 1); // an icon, not a cursor
    put_u16(&file, (unsigned)count);
    uint32_t offset = 6 + 16 * count;
    for (int size : sizes) {
        std::vector<uint8_t> rgba = canvas_bytes(draw_icon(fonts, size));
        std::vector<uint8_t> image;
        if (size >= 256) {
            stbi_write_png_to_func(put_png_bytes, &image, size, size, 4, rgba.data(), size * 4);
        } else {
            size_t mask_row = (size_t)((size + 31) / 32 * 4);
            put_u32(&image, 40);
            put_u32(&image, (uint32_t)size);
            put_u32(&image, (uint32_t)size * 2); // the colour rows and the mask rows
            put_u16(&image, 1);
            put_u16(&image, 32);
            for (int i = 0; i < 6; i++) put_u32(&image, 0);
            std::vector<uint8_t> mask(mask_row * size, 0);
            for (int y = size - 1; y >= 0; y--) {
                for (int x = 0; x < size; x++) {
                    const uint8_t *p = &rgba[((size_t)y * size + x) * 4];
                    image.insert(image.end(), {p[2], p[1], p[0], p[3]});
                    if (p[3] == 0) mask[(size_t)(size - 1 - y) * mask_row + x / 8] |= (uint8_t)(0x80 >> (x % 8));
                }
            }
            image.insert(image.end(), mask.begin(), mask.end());
        }

        file.push_back((uint8_t)(size >= 256 ? 0 : size));
        file.push_back((uint8_t)(size >= 256 ? 0 : size));
        file.push_back(0); // no palette
        file.push_back(0);
        put_u16(&file, 1);
        put_u16(&file, 32);
        put_u32(&file, (uint32_t)image.size());
        put_u32(&file, offset);
        offset += (uint32_t)image.size();
        images.insert(images.end(), image.begin(), image.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    FILE *out = fopen(path.c_str(), "wb");
    bool ok = out && fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out && fclose(out) != 0) ok = false;
    if (!ok) fprintf(stderr, "make_art: cannot write %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------------------

static bool make_folder(const std::string &path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        fprintf(stderr, "make_art: cannot create folder %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

static bool write_picture(const Canvas &canvas, const std::string &out_dir, const char *folder, const char *file) {
    std::string dir = out_dir + "/" + folder;
    return make_folder(dir) && write_canvas(canvas, dir + "/" + file);
}

// The icon for the desktops: the Windows program's resource and the hicolor
// theme's pictures, hicolor/<size>x<size>/apps/tarvish-solitaire.png.
static bool write_desktop_icons(const Fonts &fonts, const std::string &out_dir) {
    bool ok = make_folder(out_dir) && write_icon(fonts, PROGRAM_ICON_SIZES, out_dir + "/tarvish_solitaire.ico");
    for (int size : THEME_ICON_SIZES) {
        std::string folder = "hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        ok = ok && write_picture(draw_icon(fonts, size), out_dir, folder.c_str(), "tarvish-solitaire.png");
    }
    return ok;
}

int main(int argc, char **argv) {
    bool desktop = argc > 1 && std::string(argv[1]) == "--desktop";
    if (desktop) {
        argc -= 1;
        argv += 1;
    }
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: make_art [--desktop] OUTPUT_DIR [FONT_DIR]\n");
        return 2;
    }
    // The fonts' folder on Debian unless another is named.
    std::string font_dir = argc == 3 ? argv[2] : "/usr/share/fonts/truetype/dejavu";
    std::string text_font_path = font_dir + "/DejaVuSans-Bold.ttf";
    std::string symbol_font_path = font_dir + "/DejaVuSans.ttf";
    Fonts fonts;
    if (!load_font(&fonts.text, text_font_path.c_str()) || !load_font(&fonts.symbols, symbol_font_path.c_str()))
        return 1;
    const int needed_symbols[] = {CLUB_SYMBOL, SPADE_SYMBOL, HEART_SYMBOL, DIAMOND_SYMBOL, STAR_SYMBOL};
    for (int codepoint : needed_symbols)
        if (!font_has(fonts.symbols, codepoint, symbol_font_path.c_str())) return 1;

    std::string out_dir = argv[1];
    if (desktop) return write_desktop_icons(fonts, out_dir) ? 0 : 1;
    bool ok = write_picture(draw_card_atlas(fonts), out_dir, "cards", "magic_pre2.png") &&
              write_picture(draw_felt_tile(), out_dir, "background", "tile.png") &&
              write_picture(draw_slot_marker(), out_dir, "slot", "magic.png") &&
              write_picture(draw_win_panel(fonts), out_dir, "win", "darkness.png") &&
              make_folder(out_dir + "/icon") && write_icon(fonts, ICON_SIZES, out_dir + "/icon/tarvish.ico") &&
              write_glyph_pictures(symbol_font_path, out_dir);
    return ok ? 0 : 1;
}
