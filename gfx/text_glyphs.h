// The layout of the glyph pictures, shared by the picture tool that draws
// them and the text layer that reads them.
//
// "fonts/text_N.png" holds the glyphs for lines N pixels high, white on
// transparent, TEXT_GLYPHS_PER_ROW cells to a row in the order of
// text_glyph_codepoints. Every cell is the same size: one row that tells the
// glyph's metrics, then N rows of the glyph. In the metrics row the pixels
// from the cell's left edge to the glyph's origin are transparent and the next
// `advance` pixels opaque, so a picture carries its metrics with it.
#pragma once

static const int TEXT_GLYPHS_PER_ROW = 16;

// Printable ASCII, then the suits, the multiplication sign, the en dash, the
// ellipsis, the middle dot and the four arrows.
static const unsigned text_glyph_codepoints[] = {
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    0x2663, 0x2660, 0x2665, 0x2666, 0x00D7, 0x2013, 0x2026, 0x00B7,
    0x2190, 0x2191, 0x2192, 0x2193,
};
static const int TEXT_GLYPH_COUNT = (int)(sizeof text_glyph_codepoints / sizeof text_glyph_codepoints[0]);

// The line heights drawn, in pixels.
static const int text_line_heights[] = {12, 16, 20, 24, 32};
static const int TEXT_SIZE_COUNT = (int)(sizeof text_line_heights / sizeof text_line_heights[0]);
